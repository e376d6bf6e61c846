// Round-robin order, insertion before the running thread, ending threads and
// reusing their slots, driven by threads that give up their slices (no tick
// falls within these runs).
#include "KernelTest.h"

namespace {

// Records its identifier on each of two turns, then returns (ending itself).
void twoTurns() {
  for (int turn = 0; turn < 2; turn++) {
    kt::trace.add(OS_Id());
    OS_Suspend();
  }
}

void twoTurnsThenLeave() {
  twoTurns();
  kt::leaveKernel();
}

void recordOneTurnAndLeave() {
  kt::trace.add(OS_Id());
  kt::leaveKernel();
}

uint32_t ringAtLeave[MAXTHREADS];
uint32_t ringLengthAtLeave;

void snapshotRingAndLeave() {
  ringLengthAtLeave = kt::ringIds(ringAtLeave);
  kt::leaveKernel();
}

}  // namespace

// T1 and T2 return after their turns: a task that returns ends its thread,
// the first thread launched included.
BOARD_TEST(threads_run_in_creation_order_and_end_by_returning) {
  kt::freshKernel();
  OS_AddThread(twoTurns, 128, 0);
  OS_AddThread(twoTurns, 128, 0);
  OS_AddThread(twoTurnsThenLeave, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(1, 2, 3, 1, 2, 3);
  CHECK_EQ(NumThread, 1u);
  CHECK_EQ(tcbs[0].Id, 0u);
  CHECK_EQ(tcbs[1].Id, 0u);
  CHECK_EQ(RunPt, &tcbs[2]);
  CHECK_EQ(RunPt->Next, &tcbs[2]);
}

namespace {
void addFourthOnFirstTurn() {
  kt::trace.add(OS_Id());
  CHECK_EQ(OS_AddThread(recordOneTurnAndLeave, 128, 0), 1);
  uint32_t ids[MAXTHREADS];
  CHECK_EQ(kt::ringIds(ids), 4u);  // from T3: T3, T1, T2, T4
  CHECK_EQ(ids[1], 1u);
  CHECK_EQ(ids[2], 2u);
  CHECK_EQ(ids[3], 4u);
  OS_Suspend();
  kt::trace.add(OS_Id());
  kt::yieldForever();
}
}  // namespace

BOARD_TEST(thread_added_by_a_thread_runs_last_counting_from_it) {
  kt::freshKernel();
  OS_AddThread(twoTurns, 128, 0);
  OS_AddThread(twoTurns, 128, 0);
  OS_AddThread(addFourthOnFirstTurn, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(1, 2, 3, 1, 2, 4);
}

namespace {
void endOnFirstTurn() {
  kt::trace.add(OS_Id());
  OS_Kill();
}
void threeTurnsThenSnapshot() {
  for (int turn = 0; turn < 3; turn++) {
    kt::trace.add(OS_Id());
    OS_Suspend();
  }
  snapshotRingAndLeave();
}
void yieldWithTrace() {
  for (;;) {
    kt::trace.add(OS_Id());
    OS_Suspend();
  }
}
}  // namespace

BOARD_TEST(killing_the_middle_thread_closes_the_ring_and_frees_its_slot) {
  kt::freshKernel();
  OS_AddThread(threeTurnsThenSnapshot, 128, 0);
  OS_AddThread(endOnFirstTurn, 128, 0);
  OS_AddThread(yieldWithTrace, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(1, 2, 3, 1, 3, 1, 3);
  CHECK_EQ(ringLengthAtLeave, 2u);
  CHECK_EQ(ringAtLeave[0], 1u);
  CHECK_EQ(ringAtLeave[1], 3u);
  CHECK_EQ(NumThread, 2u);
  CHECK_EQ(tcbs[1].Id, 0u);
  CHECK_EQ(tcbs[1].Sleep, 0xFFFFFFFFu);
}

namespace {
volatile uint32_t addedSlot;
void endImmediately() {}
// Waits for the thread in slot 4 to end, then fills the pool again.
void refillAfterAnEnd() {
  CHECK_EQ(OS_AddThread(kt::yieldForever, 128, 0), 0);
  while (NumThread == MAXTHREADS) OS_Suspend();
  CHECK_EQ(OS_AddThread(recordOneTurnAndLeave, 128, 0), 1);
  addedSlot = kt::slotWithId(ThreadId);
  kt::yieldForever();
}
}  // namespace

BOARD_TEST(ended_threads_slot_is_reused_with_the_next_identifier) {
  kt::freshKernel();
  OS_AddThread(refillAfterAnEnd, 128, 0);
  for (uint32_t n = 1; n < MAXTHREADS; n++) OS_AddThread(n == 4 ? endImmediately : kt::yieldForever, 128, 0);
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_TRACE(11);
  CHECK_EQ(addedSlot, 4u);
  CHECK_EQ(tcbs[4].Id, 11u);
  CHECK_EQ(NumThread, MAXTHREADS);
}

// The window after OS_Kill: an interrupt that runs before the switch adds a
// thread. It must not get the ending thread's slot, whose stack is in use.
namespace {
volatile uint32_t slotAddedInWindow;
volatile uint32_t idSeenInWindow;
void endWithInterruptInTheWindow() {
  OSDisableInterrupts();
  kt::raiseTestInterrupt();  // taken, before PendSV, once OS_Kill enables interrupts
  OS_Kill();
}
void addAfterTheEnd() {
  while (slotAddedInWindow == MAXTHREADS) OS_Suspend();
  OS_AddThread(recordOneTurnAndLeave, 128, 0);
  kt::yieldForever();
}
}  // namespace

void kt::testInterrupt() {
  idSeenInWindow = OS_Id();
  OS_AddThread(kt::yieldForever, 128, 0);
  slotAddedInWindow = kt::slotWithId(ThreadId);
}

BOARD_TEST(thread_added_while_the_ending_thread_still_runs_gets_another_slot) {
  kt::freshKernel();
  kt::armTestInterrupt();
  slotAddedInWindow = MAXTHREADS;
  OS_AddThread(addAfterTheEnd, 128, 0);              // slot 0, Id 1
  OS_AddThread(endWithInterruptInTheWindow, 128, 0);  // slot 1, Id 2
  kt::runKernel(kt::QUIET_SLICE);
  CHECK_EQ(idSeenInWindow, 0u);  // the ending thread has already given up its Id
  CHECK_EQ(slotAddedInWindow, 2u);
  CHECK_TRACE(4);                // Id 3 went to the handler's thread
  CHECK_EQ(tcbs[1].Id, 4u);      // the ended thread's slot, once it was left
  CHECK_EQ(NumThread, 3u);
}
