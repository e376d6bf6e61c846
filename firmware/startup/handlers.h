// Every exception and interrupt handler the vector table names. A module that
// serves one of them defines a function of that name; the declaration here
// gives it C linkage, and its definition replaces the weak default.
//
// Linking note: a handler defined in a static-library member that nothing
// else references is not pulled in, and the weak default stays. The firmware
// links its layers as whole archives for that reason.
#pragma once

extern "C" {

// Core exceptions.
void Reset_Handler();
void NMI_Handler();
void HardFault_Handler();
void SVC_Handler();
void PendSV_Handler();
void SysTick_Handler();

// Device interrupts, IRQ 0 to 31 (reserved slots omitted).
void GROUP0_IRQHandler();
void GROUP1_IRQHandler();
void TIMG8_IRQHandler();
void UART3_IRQHandler();
void ADC0_IRQHandler();
void ADC1_IRQHandler();
void CANFD0_IRQHandler();
void DAC0_IRQHandler();
void SPI0_IRQHandler();
void SPI1_IRQHandler();
void UART1_IRQHandler();
void UART2_IRQHandler();
void UART0_IRQHandler();
void TIMG0_IRQHandler();
void TIMG6_IRQHandler();
void TIMA0_IRQHandler();
void TIMA1_IRQHandler();
void TIMG7_IRQHandler();
void TIMG12_IRQHandler();
void I2C0_IRQHandler();
void I2C1_IRQHandler();
void AES_IRQHandler();
void RTC_IRQHandler();
void DMA_IRQHandler();

// Parks the core for a debugger: R7 = SP at entry and, when SP points into
// SRAM with a whole exception frame above it, R6 = the stacked PC.
void Default_Handler();

}  // extern "C"
