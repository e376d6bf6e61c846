// Preemption by the tick: spinning threads take turns a slice each, a
// sleeper is passed over while its count goes down one per tick and runs
// again when it reaches 0, and registers survive hundreds of switches.
// These runs need the board's GPIOB, whose PB22 the tick handler toggles.
#include "KernelTest.h"
#include "Torture.h"

namespace {

constexpr uint32_t SHORT_SLICE = 7200;
constexpr uint32_t SLICE_2MS = 160000;  // 2 ms at 80 MHz: OS_Sleep(50) is 25 ticks

volatile uint32_t lastRunner;

// Records each change of the running thread; the eighth change ends the run.
void spinAndRecordTurns() {
  for (;;) {
    const uint32_t me = OS_Id();
    if (lastRunner != me) {
      lastRunner = me;
      kt::trace.add(me);
      if (kt::trace.count == 8) kt::leaveKernel();
    }
  }
}

}  // namespace

BOARD_TEST(spinning_threads_take_turns_a_slice_each) {
  kt::freshKernel();
  kt::powerProfilingPort();
  lastRunner = 0;
  OS_AddThread(spinAndRecordTurns, 128, 0);
  OS_AddThread(spinAndRecordTurns, 128, 0);
  kt::runKernel(SHORT_SLICE);
  CHECK_TRACE(1, 2, 1, 2, 1, 2, 1, 2);
}

namespace {
volatile uint32_t sleepSeen[32];
volatile uint32_t sleepSeenCount;

void sleepFiftyMs() {
  OS_Sleep(50);
  kt::leaveKernel();
}
// T2 watches T1's count from its own slices.
void watchTheSleeper() {
  uint32_t last = 0;
  for (;;) {
    const uint32_t sleep = kt::fresh(tcbs[0].Sleep);
    if (sleep != last && sleepSeenCount < 32) {
      sleepSeen[sleepSeenCount] = sleep;
      sleepSeenCount = sleepSeenCount + 1;
    }
    last = sleep;
  }
}
}  // namespace

BOARD_TEST(sleeper_counts_down_once_per_tick_and_runs_when_it_reaches_zero) {
  kt::freshKernel();
  kt::powerProfilingPort();
  sleepSeenCount = 0;
  OS_AddThread(sleepFiftyMs, 128, 0);
  OS_AddThread(watchTheSleeper, 128, 0);
  kt::runKernel(SLICE_2MS);
  CHECK_EQ(sleepSeenCount, 25u);
  for (uint32_t n = 0; n < sleepSeenCount; n++) CHECK_EQ(sleepSeen[n], 25u - n);
}

namespace {
void finishTorture() { kt::leaveKernel(); }
}  // namespace

BOARD_TEST(registers_survive_hundreds_of_preemptions) {
  constexpr uint32_t ROUNDS = 400;  // 3 x 400 x ~2000 cycles: over 300 slices
  kt::freshKernel();
  kt::powerProfilingPort();
  torture::addThreads(ROUNDS, finishTorture);
  kt::runKernel(SHORT_SLICE);
  for (const torture::Result& r : torture::results) {
    CHECK_EQ(r.rounds, ROUNDS);
    CHECK_EQ(r.corrupted, 0u);
  }
}
