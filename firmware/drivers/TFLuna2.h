// The TF-Luna lidar on UART2 (PB17 transmit, PB18 receive, 115200 8N1): the
// receive interrupt finds 9-byte frames in the byte stream, checks each
// frame's checksum and hands the distance to a callback in interrupt context;
// configuration commands go out through a 16-slot transmit FIFO that the
// transmit interrupt drains. With a null callback the receiver instead keeps
// the raw bytes in a 16-slot receive FIFO (byte mode).
#pragma once

#include <cstdint>

extern "C" {

// Frames dropped for a wrong checksum since TFLuna2_Init; written only by the UART2 interrupt.
extern volatile int BadCheckSum2;

// Thread, once: UART2 at 115200 8N1 from the bus clock (32, 40 or 80 MHz;
// any other leaves it off), its interrupt at priority 1. `function` is called
// from the interrupt with the distance of each good frame, or null for byte mode.
void TFLuna2_Init(void (*function)(uint32_t));

// Thread (one at a time): sends a whole command message, msg[1] bytes.
void TFLuna2_SendMessage(const uint8_t* msg);
// Thread: the four commands of TFLunaCommon, by name.
void TFLuna2_Format_Standard_mm(void);
void TFLuna2_Frame_Rate(void);
void TFLuna2_SaveSettings(void);
void TFLuna2_System_Reset(void);

// Thread: queues one byte, busy-waiting while the transmit FIFO is full.
void TFLuna2_OutChar(uint8_t data);
// Any context: bytes waiting in the receive (byte mode) and transmit FIFOs.
uint32_t TFLuna2_InStatus(void);
uint32_t TFLuna2_OutStatus(void);

// The ring buffers: 16 slots, 15 bytes. Put returns 1 stored or 0 full, Get 1
// and the byte or 0 empty. Tx2 is filled by a thread and drained by the
// interrupt; Rx2 is filled by the interrupt and drained by a thread.
void Tx2Fifo_Init(void);
uint32_t Tx2Fifo_Put(uint8_t data);
uint32_t Tx2Fifo_Get(uint8_t* datapt);
void Rx2Fifo_Init(void);
uint32_t Rx2Fifo_Put(uint8_t data);
// Thread, byte mode: takes one received byte. Bytes the hardware FIFO kept
// while Rx2Fifo was full move on at the next receive interrupt.
uint32_t Rx2Fifo_Get(uint8_t* datapt);

// UART2 interrupt, IRQ 14.
void UART2_IRQHandler(void);

}  // extern "C"
