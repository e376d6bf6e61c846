// The LaunchPad's pins: power for GPIOA and GPIOB, LED1 (PA0), switches S1
// (PA18, pulled down) and S2 (PB21, pulled up), the LEDs on PB22, PB26 and
// PB27, and, through ProfilingPins.h, the profiling pins that show on a logic
// analyser when each thread and handler runs.
#pragma once

#include <cstdint>

#include "ProfilingPins.h"

extern "C" {

// Start-up, interrupts disabled: powers both ports; PA0, PB22, PB26 and PB27
// become low outputs, PA18 and PB21 inputs. No other pin is an output.
void LaunchPad_Init(void);

// Start-up: resets and powers GPIOA and GPIOB.
void ActivatePortA_B(void);

}  // extern "C"
