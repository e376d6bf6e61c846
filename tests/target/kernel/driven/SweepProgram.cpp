// The scenarios of the preemption sweeps: one thread, the performer, does a
// kernel operation between sweepWindowStart and sweepWindowEnd while the host
// raises an interrupt at one instruction of it per run: the tick, or the test
// interrupt, whose handler adds a thread and signals the semaphore `unit`.
// `scenario` is the performer's operation; `scenarioParameter`, when not 0,
// adds an interferer: a thread that does that operation itself as soon as it
// gets the processor while the performer's window is open, so that a tick in
// the window lets another thread end, add, sleep, suspend or wait there.
//
//   1 KILL     end itself with OS_Kill
//   2 SUSPEND  give up the slice (in scenario 2 the sleeper keeps going to sleep)
//   3 SLEEP    sleep for one tick
//   4 ADD      add a thread
//   5 WAIT     wait on `unit`, which holds one unit
// The interferer is the last thread added: the performer's predecessor in the
// ring, the block its walks look for. In every scenario a sleeping thread stays
// in the ring and the last thread finishes the run once the others have had
// their turns. The host then checks the kernel's tables and these counters.
#include "Driven.h"
#include "KernelTest.h"

// What the host reads besides the kernel's own tables.
volatile uint32_t handlerAdds;            // threads added by the test interrupt
volatile uint32_t handlerTookRunningSlot;  // 1: such a thread got RunPt's slot
volatile uint32_t childRuns;              // bit 0: the handler's child ran, bit 1: the
                                          // performer's, bit 2: the interferer's
volatile uint32_t interfererActed;        // the interferer has begun its operation
volatile uint32_t semaphorePasses;        // waits on `unit` that returned
volatile uint32_t handlerSignals;         // signals of `unit` by the test interrupt
Sema4Type unit;                           // one unit, plus one per handler signal

namespace {

enum Operation : uint32_t { NONE = 0, KILL = 1, SUSPEND = 2, SLEEP = 3, ADD = 4, WAIT = 5 };

constexpr uint32_t ONE_TICK_MS = 14;       // 14 * 80000 / 1048576 = 1 slice
constexpr uint32_t LONG_SLEEP_MS = 50000;  // far beyond the end of the run
constexpr uint32_t FINISHER_TURNS = 12;
constexpr uint32_t PERFORMER_CHILD = 2u, INTERFERER_CHILD = 4u;

volatile bool windowOpen;

void handlerChild() {
  childRuns = childRuns | 1u;
  kt::yieldForever();
}

void performerChild() {
  childRuns = childRuns | PERFORMER_CHILD;
  kt::yieldForever();
}

void interfererChild() {
  childRuns = childRuns | INTERFERER_CHILD;
  kt::yieldForever();
}

void perform(uint32_t operation, void (*child)()) {
  switch (operation) {
    case KILL:
      OS_Kill();
    case SUSPEND:
      OS_Suspend();
      break;
    case SLEEP:
      OS_Sleep(ONE_TICK_MS);
      break;
    case ADD:
      OS_AddThread(child, 128, 0);
      break;
    case WAIT:
      OS_Wait(&unit);
      semaphorePasses = semaphorePasses + 1;
      break;
  }
}

void performer() {
  OS_Suspend();  // every other thread has started
  windowOpen = true;
  sweepWindowStart();
  perform(scenario, performerChild);
  sweepWindowEnd();
  kt::yieldForever();
}

// Waits (giving up its slices) until the performer's window is open.
void interferer() {
  while (!windowOpen) OS_Suspend();
  interfererActed = 1;
  perform(scenarioParameter, interfererChild);
  kt::yieldForever();
}

void sleeper() {
  if (scenario == SUSPEND) {
    for (;;) OS_Sleep(ONE_TICK_MS);
  }
  OS_Sleep(LONG_SLEEP_MS);
  kt::yieldForever();
}

// The children added during the run have had a turn and the interferer has
// acted, or enough turns passed.
bool othersHaveActed() {
  const uint32_t expected = (handlerAdds != 0 ? 1u : 0u) | (scenario == ADD ? PERFORMER_CHILD : 0u) |
                            (scenarioParameter == ADD ? INTERFERER_CHILD : 0u);
  return (childRuns & expected) == expected && (scenarioParameter == NONE || interfererActed != 0);
}

// Gives the others a dozen turns, and up to four times more if one of them
// has not acted yet (the host then sees it in the counters).
void finisher() {
  uint32_t turn = 0;
  while (turn < FINISHER_TURNS || (!othersHaveActed() && turn < 4 * FINISHER_TURNS)) {
    OS_Suspend();
    turn++;
  }
  scenarioFinished();
}

}  // namespace

// Priority 1, like the button task that adds threads from its handler.
void kt::testInterrupt() {
  OS_Signal(&unit);
  handlerSignals = handlerSignals + 1;
  TCB_t* const running = RunPt;
  if (OS_AddThread(handlerChild, 128, 0) == 0) return;
  handlerAdds = handlerAdds + 1;
  if (&tcbs[kt::slotWithId(ThreadId)] == running) handlerTookRunningSlot = 1;
}

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  kt::armTestInterrupt();
  OS_InitSemaphore(&unit, 1);
  OS_AddThread(performer, 128, 0);
  OS_AddThread(sleeper, 128, 0);
  OS_AddThread(kt::yieldForever, 128, 0);
  OS_AddThread(finisher, 128, 0);
  if (scenarioParameter != NONE) OS_AddThread(interferer, 128, 0);
  OS_Launch(kt::QUIET_SLICE);
}
