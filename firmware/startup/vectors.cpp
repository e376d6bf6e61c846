// The exception and interrupt vector table, placed at flash address 0 by the
// linker script (section .vectors). Word 0 is the initial main stack pointer,
// word 1 the reset entry, word 16 + n the handler of IRQ n; reserved words are 0.
#include "startup/handlers.h"

#include <cstdint>

#include "hw/memory_map.h"

namespace {

// One table word: the initial stack pointer or a handler address.
union Vector {
  void (*handler)();
  std::uintptr_t stackTop;
};
static_assert(sizeof(Vector) == 4);

constexpr Vector reserved{};  // 0

}  // namespace

extern "C" [[gnu::used, gnu::section(".vectors")]] constinit const Vector interruptVectors[] = {
    {.stackTop = hw::MAIN_STACK_TOP},  //  0 initial MSP
    {.handler = Reset_Handler},        //  1
    {.handler = NMI_Handler},          //  2
    {.handler = HardFault_Handler},    //  3
    reserved,                          //  4
    reserved,                          //  5
    reserved,                          //  6
    reserved,                          //  7
    reserved,                          //  8
    reserved,                          //  9
    reserved,                          // 10
    {.handler = SVC_Handler},          // 11
    reserved,                          // 12
    reserved,                          // 13
    {.handler = PendSV_Handler},       // 14
    {.handler = SysTick_Handler},      // 15
    {.handler = GROUP0_IRQHandler},    // 16 IRQ 0
    {.handler = GROUP1_IRQHandler},    // 17 IRQ 1
    {.handler = TIMG8_IRQHandler},     // 18 IRQ 2
    {.handler = UART3_IRQHandler},     // 19 IRQ 3
    {.handler = ADC0_IRQHandler},      // 20 IRQ 4
    {.handler = ADC1_IRQHandler},      // 21 IRQ 5
    {.handler = CANFD0_IRQHandler},    // 22 IRQ 6
    {.handler = DAC0_IRQHandler},      // 23 IRQ 7
    reserved,                          // 24 IRQ 8
    {.handler = SPI0_IRQHandler},      // 25 IRQ 9
    {.handler = SPI1_IRQHandler},      // 26 IRQ 10
    reserved,                          // 27 IRQ 11
    reserved,                          // 28 IRQ 12
    {.handler = UART1_IRQHandler},     // 29 IRQ 13
    {.handler = UART2_IRQHandler},     // 30 IRQ 14
    {.handler = UART0_IRQHandler},     // 31 IRQ 15
    {.handler = TIMG0_IRQHandler},     // 32 IRQ 16
    {.handler = TIMG6_IRQHandler},     // 33 IRQ 17
    {.handler = TIMA0_IRQHandler},     // 34 IRQ 18
    {.handler = TIMA1_IRQHandler},     // 35 IRQ 19
    {.handler = TIMG7_IRQHandler},     // 36 IRQ 20
    {.handler = TIMG12_IRQHandler},    // 37 IRQ 21
    reserved,                          // 38 IRQ 22
    reserved,                          // 39 IRQ 23
    {.handler = I2C0_IRQHandler},      // 40 IRQ 24
    {.handler = I2C1_IRQHandler},      // 41 IRQ 25
    reserved,                          // 42 IRQ 26
    reserved,                          // 43 IRQ 27
    {.handler = AES_IRQHandler},       // 44 IRQ 28
    reserved,                          // 45 IRQ 29
    {.handler = RTC_IRQHandler},       // 46 IRQ 30
    {.handler = DMA_IRQHandler},       // 47 IRQ 31
};

// 16 core words + 32 device interrupts; a missing or extra line above would
// shift every handler after it.
static_assert(sizeof(interruptVectors) / sizeof(interruptVectors[0]) == 48);
