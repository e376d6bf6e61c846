// The bus clock: the switch from the 32 MHz reset oscillator to the 80 MHz
// PLL, the current bus frequency for drivers that derive dividers from it,
// and the busy-wait delays counted in bus cycles and milliseconds.
#pragma once

#include <cstdint>

extern "C" {

// Bus (MCLK) frequency in Hz: 32000000 from reset, 80000000 once
// Clock_Init80MHz has returned. Written only by Clock_Init80MHz.
extern volatile uint32_t BusFreq;

// Start-up, interrupts disabled, before any driver: MCLK 80 MHz from the PLL,
// ULPCLK 40 MHz, two flash wait states, clock output generator on PLL CLK1.
// A nonzero enablePA14 also routes that clock to pin PA14.
void Clock_Init80MHz(int enablePA14);

// Any context: the current bus frequency in Hz.
uint32_t Clock_Freq(void);

// Any context: busy-waits floor((cycles - 2) / 4) + 1 iterations of a fixed
// four-cycle loop. cycles must be at least 2.
void Clock_Delay(uint32_t cycles);

// Any context: busy-waits ms milliseconds at the current bus frequency.
void Clock_Delay1ms(uint32_t ms);

}  // extern "C"
