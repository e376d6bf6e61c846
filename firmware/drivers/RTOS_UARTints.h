// UART0, the serial console: 115200 baud, 8 data bits, no parity, one stop
// bit on PA10 (transmit) and PA11 (receive). Interrupt driven through the
// software FIFOs of RTOS_FIFO; the calling thread waits on their semaphores.
#pragma once

#include <cstdint>

extern "C" {

// Start-up, interrupts disabled, once: UART0, its pins, both FIFOs and IRQ 15
// at NVIC priority `priority` (0 to 3). At a bus clock other than 32, 40 or
// 80 MHz it returns with UART0 disabled and its interrupt off.
void UART_Init(uint32_t priority);

// The writing thread: queues one byte; waits while the transmit FIFO is full.
void UART_OutChar(char data);

// The reading thread: the next received byte other than NUL; waits for one.
char UART_InChar(void);

// IRQ 15, priority from UART_Init: one interrupt cause per entry.
void UART0_IRQHandler(void);

}  // extern "C"
