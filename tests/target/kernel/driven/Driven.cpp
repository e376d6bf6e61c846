/*
 * Gives the host its places to steer and stop a run.
 */
#include "Driven.h"

#include "kernel/OS.h"

volatile uint32_t scenario;
volatile uint32_t scenarioParameter;

void scenarioFinished(void) {
  OSDisableInterrupts();
  for (;;) asm volatile("");
}

// The memory clobber keeps the compiler from moving stores across the marker; noinline leaves a
// real call to break on.
[[gnu::noinline]] void sweepWindowStart(void) { asm volatile("" ::: "memory"); }
[[gnu::noinline]] void sweepWindowEnd(void) { asm volatile("" ::: "memory"); }

namespace driven {

void spinForever() {
  for (;;) asm volatile("");
}

}  // namespace driven
