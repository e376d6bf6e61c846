// Threads that keep their own values in R0-R12 (R8-R11 included) through
// every switch and report any register that comes back changed.
#pragma once

#include <stdint.h>

namespace torture {

inline constexpr uint32_t THREADS = 3;

struct Result {
  volatile uint32_t rounds;     // rounds completed
  volatile uint32_t corrupted;  // OR of the masks of registers that changed
};
extern Result results[THREADS];

// Start-up: clears the results and adds the three threads; each runs
// `rounds` rounds of about 2000 cycles, then calls `done` (the last to
// finish) or yields for ever.
void addThreads(uint32_t rounds, void (*done)());

}  // namespace torture
