// The console's software FIFOs with their kernel semaphores: a 64-slot
// transmit FIFO that the writing thread fills and the UART0 interrupt drains,
// and a 16-slot receive FIFO that the UART0 interrupt fills and the reading
// thread drains. A thread waits (OS_Wait) while the transmit FIFO is full or
// the receive FIFO is empty; the interrupt side never waits, it signals.
//
// One producer and one consumer per FIFO: in this system the interpreter
// thread is the console's only writer and only reader.
#pragma once

#include <cstdint>

#include "drivers/RingBuffer.h"
#include "kernel/OS.h"

inline constexpr uint32_t TXFIFOSIZE = 64;  // holds 63 bytes
inline constexpr uint32_t RXFIFOSIZE = 16;  // holds 15 bytes

using TxFifoType = RingBuffer<char, TXFIFOSIZE>;
using RxFifoType = RingBuffer<char, RXFIFOSIZE>;

extern "C" {

extern TxFifoType TxFifo;          // putI, getI, slots: TxPutI, TxGetI, the bytes
extern Sema4Type TxRoomLeft;       // free transmit slots, 63 when empty
extern RxFifoType RxFifo;          // putI, getI, slots: RxPutI, RxGetI, the bytes
extern Sema4Type RxFifoAvailable;  // received bytes waiting

void TxFifo_Init(void);           // start-up (UART_Init): empty, 63 slots free
int TxFifo_Put(char data);        // writing thread: waits for a free slot; returns 1
char TxFifo_Get(void);            // UART0 interrupt, or the writer with TXINT masked: 0 when empty
uint32_t TxFifo_Size(void);       // any context: bytes waiting, 0 to 63

void RxFifo_Init(void);           // start-up (UART_Init): empty, nothing available
int RxFifo_Put(char data);        // UART0 interrupt: 1, or 0 when full (the byte is lost)
char RxFifo_Get(void);            // reading thread: waits for a byte

}  // extern "C"
