// A thread that runs past the bottom of its row: `scenario` 1 lets the thread
// in slot 1 fill a local array larger than its whole row, writing over the
// guard word and on into the top of row 0, where the thread in slot 0 keeps
// its saved context; then it gives up its slice. Scenario 0 runs the same two
// threads with an array that fits.
#include "Driven.h"
#include "KernelTest.h"

volatile uint32_t deepWrites;  // the overflowing thread has filled its array
volatile uint32_t victimTurns;

namespace {

constexpr uint32_t FITTING_WORDS = STACKSIZE / 2;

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

void deepThread() {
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

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  OS_AddThread(victim, 128, 0);
  OS_AddThread(deepThread, 128, 0);
  OS_Launch(kt::QUIET_SLICE);
}
