// A thread that runs past the bottom of its row: `scenario` 1 lets the thread
// in slot 1 fill a local array larger than its whole row, writing over the
// guard word and on into the top of row 0, where the thread in slot 0 keeps
// its saved context; then it gives up its slice. Scenario 0 runs the same two
// threads with an array that fits. In scenario 2 the thread in slot 1 holds
// its row nearly full and spins, so only ticks switch it out, and the test
// interrupt (priority 1, raised by the host) fills an array of its own on the
// row of whatever it interrupts: nested in the switch that leaves slot 1, it
// runs past that row's bottom.
#include "Driven.h"
#include "KernelTest.h"

volatile uint32_t deepWrites;  // the overflowing thread has filled its array
volatile uint32_t victimTurns;
volatile uint32_t handlerSp;   // the stack pointer the test interrupt ran on

namespace {

constexpr uint32_t FITTING_WORDS = STACKSIZE / 2;
// Scenario 2: what the thread holds of its row, and what the interrupt takes
// on top of its frame; together with a switch's sixteen words, more than a row.
constexpr uint32_t HELD_WORDS = STACKSIZE - 32;
constexpr uint32_t HANDLER_WORDS = 40;

void victim() {
  for (;;) {
    victimTurns = victimTurns + 1;
    OS_Suspend();
  }
}

template <uint32_t Words>
[[gnu::noinline]] void fillLocalArray() {
  [[maybe_unused]] volatile uint32_t deep[Words];
  for (uint32_t n = 0; n < Words; n++) deep[n] = 0xBAD00000u + n;
  deepWrites = deepWrites + 1;
}

template <uint32_t Words>
[[gnu::noinline]] void holdRowAndSpin() {
  [[maybe_unused]] volatile uint32_t held[Words];
  for (uint32_t n = 0; n < Words; n++) held[n] = 0x0DD00000u + n;
  deepWrites = deepWrites + 1;
  for (;;) {
  }
}

void deepThread() {
  if (scenario == 2) holdRowAndSpin<HELD_WORDS>();
  for (;;) {
    if (scenario == 1) {
      fillLocalArray<STACKSIZE>();
    } else {
      fillLocalArray<FITTING_WORDS>();
    }
    OS_Suspend();
  }
}

}  // namespace

void kt::testInterrupt() {
  uint32_t sp;
  __asm volatile("mov %0, sp" : "=r"(sp));
  handlerSp = sp;
  if (scenario == 2) fillLocalArray<HANDLER_WORDS>();
}

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  kt::armTestInterrupt();
  OS_AddThread(victim, 128, 0);
  OS_AddThread(deepThread, 128, 0);
  OS_Launch(kt::QUIET_SLICE);
}
