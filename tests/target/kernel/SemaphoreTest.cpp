// Counting and binary semaphores: units, negative starts, the binary
// signal's cut back to 1, the interrupt mask on return, and which of two
// waiters gets a single unit.
#include "KernelTest.h"

namespace {

Sema4Type sem;
volatile uint32_t passed1, passed2;

// T1: two waits that find units, then one that has to wait for T2.
void waitThreeTimes() {
  OS_Signal(&sem);
  OS_Signal(&sem);
  OS_Wait(&sem);
  OS_Wait(&sem);
  kt::trace.add(10);
  CHECK_EQ(sem.Value, 0);
  OS_Wait(&sem);
  kt::trace.add(11);
  kt::leaveKernel();
}
void signalOnce() {
  kt::trace.add(20);
  OS_Signal(&sem);
  kt::yieldForever();
}

}  // namespace

BOARD_TEST(units_signalled_ahead_are_taken_without_waiting) {
  kt::freshKernel();
  OS_InitSemaphore(&sem, 0);
  OS_AddThread(waitThreeTimes, 128, 0);
  OS_AddThread(signalOnce, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(10, 20, 11);
  CHECK_EQ(sem.Value, 0);
}

namespace {
void waitOnceThenLeave() {
  OS_Wait(&sem);
  kt::trace.add(10);
  kt::leaveKernel();
}
// Gives the waiter a turn after each signal.
void signalTwiceWithTurns() {
  for (uint32_t n = 1; n <= 2; n++) {
    OS_Signal(&sem);
    kt::trace.add(20 + n);
    OS_Suspend();
  }
  kt::yieldForever();
}
}  // namespace

BOARD_TEST(semaphore_started_at_minus_one_needs_two_signals) {
  kt::freshKernel();
  OS_InitSemaphore(&sem, -1);
  OS_AddThread(waitOnceThenLeave, 128, 0);
  OS_AddThread(signalTwiceWithTurns, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(21, 22, 10);
  CHECK_EQ(sem.Value, 0);
}

BOARD_TEST(binary_signal_leaves_exactly_one_unit) {
  static const int32_t before[] = {0, 1, 5, -3};
  for (int32_t value : before) {
    OS_InitSemaphore(&sem, value);
    OS_bSignal(&sem);
    CHECK_EQ(sem.Value, 1);
  }
}

namespace {
void maskChecks() {
  OS_InitSemaphore(&sem, 1);
  OSDisableInterrupts();
  OS_Signal(&sem);
  CHECK(!kt::interruptsEnabled());
  OS_Wait(&sem);  // a unit is there: no switch, but interrupts come back on
  CHECK(kt::interruptsEnabled());
  OS_Signal(&sem);
  CHECK(kt::interruptsEnabled());
  CHECK_EQ(sem.Value, 2);
}
}  // namespace

BOARD_TEST(signal_keeps_the_mask_and_wait_returns_with_interrupts_enabled) { kt::runAsThread(maskChecks); }

namespace {
void waitAndMark1() {
  OS_Wait(&sem);
  passed1 = 1;
  kt::yieldForever();
}
void waitAndMark2() {
  OS_Wait(&sem);
  passed2 = 1;
  kt::yieldForever();
}
// T3: one signal goes to the first waiter in ring order after T3 (T1).
void signalTwoWaiters() {
  OS_Suspend();  // both are waiting now
  OS_Signal(&sem);
  OS_Suspend();
  kt::trace.add(passed1 * 10 + passed2);
  OS_Suspend();
  kt::trace.add(passed1 * 10 + passed2);
  OS_Signal(&sem);
  OS_Suspend();
  kt::trace.add(passed1 * 10 + passed2);
  kt::leaveKernel();
}
}  // namespace

BOARD_TEST(one_signal_releases_one_of_two_waiters) {
  kt::freshKernel();
  OS_InitSemaphore(&sem, 0);
  passed1 = 0;
  passed2 = 0;
  OS_AddThread(waitAndMark1, 128, 0);
  OS_AddThread(waitAndMark2, 128, 0);
  OS_AddThread(signalTwoWaiters, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(10, 10, 11);
}
