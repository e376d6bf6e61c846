// The end of a thread: OS_Kill.
//
// The ending thread leaves the ring and frees its slot at once, but it keeps
// running on its stack until PendSV switches away from it. Until then it is
// still RunPt: interrupts in that window find the ring through its old
// successor (os::ringMember) and OS_AddThread does not hand out its slot.
#include "kernel/OS.h"
#include "kernel/OS_Internal.h"

TCB_t* previousPt;
TCB_t* nextPt;

namespace {

// Locked: frees the running thread's slot and takes it out of the ring,
// `predecessor` being the block before it. Stops the system if it was the
// last thread.
void unlinkRunning(TCB_t* predecessor) {
  RunPt->Sleep = os::ENDED;
  if (--NumThread == 0) stopSystem();
  RunPt->Id = 0;
  previousPt = predecessor;
  nextPt = RunPt->Next;
  previousPt->Next = nextPt;
  os::ringChanged();
}

}  // namespace

// Thread or the gate's SVCall, interrupts enabled. The walk to the running
// thread's predecessor runs unlocked, and is kept only if the ring did not
// change meanwhile: a handler may have added a thread, or a tick may have
// let another thread end, the predecessor itself included.
void endRunningThread(void) {
  for (;;) {
    const uint32_t version = os::ringVersionBeforeWalk();
    TCB_t* const predecessor = os::predecessorOf(RunPt);
    OSDisableInterrupts();
    const bool unchanged = predecessor != nullptr && ringVersion == version;
    if (unchanged) unlinkRunning(predecessor);
    OSEnableInterrupts();
    if (unchanged) break;
  }
  OS_Suspend();
}

// Thread: the pended switch leaves this thread for good.
void OS_Kill(void) {
  endRunningThread();
  for (;;) {
  }
}
