// Programs driven by the host-side kernel tests (tests/kernel). The host
// stops at main, writes `scenario` and `scenarioParameter`, lets the program
// run, and reads the kernel's tables once it reaches scenarioFinished (or at
// any other point it chooses). The markers are empty functions the host sets
// breakpoints on.
#pragma once

#include <stdint.h>

extern "C" {
extern volatile uint32_t scenario;
extern volatile uint32_t scenarioParameter;

void scenarioFinished(void);  // stops the program: interrupts off, endless loop
void sweepWindowStart(void);  // just before the operation a sweep interrupts
void sweepWindowEnd(void);    // just after it (where the thread gets there)
}

namespace driven {

// Thread: spins without end (a thread that only the tick can switch out).
[[noreturn]] void spinForever();

}  // namespace driven
