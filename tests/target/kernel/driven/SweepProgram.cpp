// The scenarios of the preemption sweeps: one thread performs a kernel
// operation between sweepWindowStart and sweepWindowEnd while the host raises
// an interrupt (the tick, or the test interrupt, which adds a thread) at one
// instruction of it per run. The host then checks the kernel's tables.
//
//   1 KILL     T1 ends itself with OS_Kill
//   2 SUSPEND  T1 gives up its slice while T2 keeps going to sleep
//   3 SLEEP    T1 sleeps for one tick
//   4 ADD      T1 adds a thread
// In every scenario a sleeping thread stays in the ring and the last thread
// finishes the run once the others have had their turns.
#include "Driven.h"
#include "KernelTest.h"

// What the host reads besides the kernel's own tables.
volatile uint32_t handlerAdds;            // threads added by the test interrupt
volatile uint32_t handlerTookRunningSlot;  // 1: such a thread got RunPt's slot
volatile uint32_t childRuns;              // bit 0: the handler's child ran, bit 1: T1's child

namespace {

enum Scenario : uint32_t { KILL = 1, SUSPEND = 2, SLEEP = 3, ADD = 4 };

constexpr uint32_t ONE_TICK_MS = 14;       // 14 * 80000 / 1048576 = 1 slice
constexpr uint32_t LONG_SLEEP_MS = 50000;  // far beyond the end of the run
constexpr uint32_t FINISHER_TURNS = 12;

void handlerChild() {
  childRuns = childRuns | 1u;
  kt::yieldForever();
}

void threadChild() {
  childRuns = childRuns | 2u;
  kt::yieldForever();
}

void operation() {
  switch (scenario) {
    case KILL:
      OS_Kill();
    case SUSPEND:
      OS_Suspend();
      break;
    case SLEEP:
      OS_Sleep(ONE_TICK_MS);
      break;
    case ADD:
      OS_AddThread(threadChild, 128, 0);
      break;
  }
}

void performer() {
  OS_Suspend();  // every other thread has started
  sweepWindowStart();
  operation();
  sweepWindowEnd();
  kt::yieldForever();
}

void sleeper() {
  if (scenario == SUSPEND) {
    for (;;) OS_Sleep(ONE_TICK_MS);
  }
  OS_Sleep(LONG_SLEEP_MS);
  kt::yieldForever();
}

// The children added during the run have had a turn, or enough turns passed.
bool childrenHaveRun() {
  const uint32_t expected = (handlerAdds != 0 ? 1u : 0u) | (scenario == ADD ? 2u : 0u);
  return (childRuns & expected) == expected;
}

// Gives the others a dozen turns, and up to four times more if a child added
// during the run has not run yet (the host then sees it in childRuns).
void finisher() {
  uint32_t turn = 0;
  while (turn < FINISHER_TURNS || (!childrenHaveRun() && turn < 4 * FINISHER_TURNS)) {
    OS_Suspend();
    turn++;
  }
  scenarioFinished();
}

}  // namespace

// Priority 1, like the button task that adds threads from its handler.
void kt::testInterrupt() {
  TCB_t* const running = RunPt;
  if (OS_AddThread(handlerChild, 128, 0) == 0) return;
  handlerAdds = handlerAdds + 1;
  if (&tcbs[kt::slotWithId(ThreadId)] == running) handlerTookRunningSlot = 1;
}

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  kt::armTestInterrupt();
  OS_AddThread(performer, 128, 0);
  OS_AddThread(sleeper, 128, 0);
  OS_AddThread(kt::yieldForever, 128, 0);
  OS_AddThread(finisher, 128, 0);
  OS_Launch(kt::QUIET_SLICE);
}
