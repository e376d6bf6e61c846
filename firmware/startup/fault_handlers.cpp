// Default_Handler and HardFault_Handler, and the weak aliases that make every
// handler no module provides a Default_Handler under its own name.
//
// Both handlers leave two registers for a debugger and stop: R7 holds the
// stack pointer at entry and, when that pointer lies in SRAM with a whole
// exception frame above it, R6 holds the stacked PC (the word at SP + 0x18),
// i.e. where the exception struck. R0 is used as scratch: its value at the
// time of the exception is in the stacked frame.
#include "startup/handlers.h"

#include "hw/memory_map.h"

// The bounds written as literals in the assembly below.
static_assert(hw::SRAM_BASE == 0x20200000u);
static_assert(hw::MAIN_STACK_TOP - hw::EXCEPTION_FRAME_SIZE == 0x20207FE0u);

#define PARK_FOR_DEBUGGER                                    \
  "   mov   r7, sp            \n"                            \
  "   ldr   r0, =0x20200000   \n" /* lowest SRAM address */  \
  "   cmp   r7, r0            \n"                            \
  "   blo   1f                \n"                            \
  "   ldr   r0, =0x20207FE0   \n" /* SRAM top less a frame */\
  "   cmp   r7, r0            \n"                            \
  "   bhi   1f                \n"                            \
  "   ldr   r6, [r7, #0x18]   \n" /* stacked PC */           \
  "1: b     1b                \n"                            \
  "   .ltorg                  \n"

extern "C" [[gnu::naked]] void Default_Handler() { __asm volatile(PARK_FOR_DEBUGGER); }

// Weak so that an on-board test program may install its own fault handler.
extern "C" [[gnu::naked, gnu::weak]] void HardFault_Handler() { __asm volatile(PARK_FOR_DEBUGGER); }

#define DEFAULTS_TO_DEFAULT_HANDLER __attribute__((weak, nothrow, alias("Default_Handler")))

extern "C" {
void NMI_Handler() DEFAULTS_TO_DEFAULT_HANDLER;
void SVC_Handler() DEFAULTS_TO_DEFAULT_HANDLER;
void PendSV_Handler() DEFAULTS_TO_DEFAULT_HANDLER;
void SysTick_Handler() DEFAULTS_TO_DEFAULT_HANDLER;
void GROUP0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void GROUP1_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void TIMG8_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void UART3_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void ADC0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void ADC1_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void CANFD0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void DAC0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void SPI0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void SPI1_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void UART1_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void UART2_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void UART0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void TIMG0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void TIMG6_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void TIMA0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void TIMA1_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void TIMG7_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void TIMG12_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void I2C0_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void I2C1_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void AES_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void RTC_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
void DMA_IRQHandler() DEFAULTS_TO_DEFAULT_HANDLER;
}
