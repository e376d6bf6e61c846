// ADC0: one channel in conversion memory 0, software-started single 12-bit
// conversions awaited by polling. The reference is VDDA (0) or the internal
// VREF (0x200, which ADC0_Init also starts).
#pragma once

#include <cstdint>

extern "C" {

// Thread or start-up: resets and configures ADC0 for `channel` (0 to 31)
// against `reference` (0 VDDA, 0x100 external, 0x200 or 0x300 internal VREF);
// any other channel or reference is refused and ADC0 keeps its set-up. May be
// called again at any time, also
// while an interrupt samples with ADC0_In. Meant for one calling thread.
void ADC0_Init(uint32_t channel, uint32_t reference);

// Any context, after ADC0_Init: one conversion, 0 to 4095.
uint32_t ADC0_In(void);

}  // extern "C"
