// The kernel's general-purpose timers: TIMG7 (80 MHz bus clock) and TIMG8
// (40 MHz ULPCLK), 16-bit periodic interrupts on the zero event; TIMG12, a
// free-running 32-bit down-counter at the bus clock without interrupts.
#pragma once

#include <cstdint>

extern "C" {

// Start-up (it resets the timer and rewrites shared NVIC priority words):
// TIMG7 interrupts (IRQ 20) every period x prescale bus cycles at `priority`
// (0 to 3). period 1 to 65535, prescale 1 to 256; nothing is checked.
void TimerG7_IntArm(uint16_t period, uint32_t prescale, uint32_t priority);

// Start-up: the same on TIMG8 (IRQ 2), counting 40 MHz ULPCLK cycles.
void TimerG8_IntArm(uint16_t period, uint32_t prescale, uint32_t priority);

// Start-up: TIMG12 counts down from 0xFFFFFFFF once per bus cycle forever.
void TimerG12_Init(void);

}  // extern "C"
