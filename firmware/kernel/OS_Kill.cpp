// The end of a thread: OS_Kill, and the fatal stop.
//
// The ending thread leaves the ring and frees its slot at once, but it keeps
// running on its stack until PendSV switches away from it. Until then it is
// still RunPt: interrupts in that window find the ring through its old
// successor (os::ringMember) and OS_AddThread does not hand out its slot.
#include "kernel/OS.h"
#include "kernel/OS_Internal.h"
#include "mspm0g3507.h"

TCB_t* previousPt;
TCB_t* nextPt;

// Thread or the gate's SVCall, interrupts enabled. The walk to the running
// thread's predecessor runs unlocked (meanwhile handlers can only insert
// threads) and is re-checked under the lock.
void endRunningThread(void) {
  TCB_t* predecessor;
  for (;;) {
    predecessor = os::predecessorOf(RunPt);
    OSDisableInterrupts();
    if (predecessor->Next == RunPt) break;
    OSEnableInterrupts();
  }
  RunPt->Sleep = os::ENDED;
  if (--NumThread == 0) stopSystem();  // the last thread: the system halts
  RunPt->Id = 0;
  previousPt = predecessor;
  nextPt = RunPt->Next;
  previousPt->Next = nextPt;
  SysTick->VAL = 0;
  ContextSwitch();
  OSEnableInterrupts();
}

// Thread: the pended switch leaves this thread for good.
void OS_Kill(void) {
  endRunningThread();
  for (;;) {
  }
}

// Any context. Kept out of line: the one place a debugger stops on.
[[gnu::noinline]] void stopSystem(void) {
  OSDisableInterrupts();
  for (;;) {
  }
}
