// Thread control blocks and thread creation: the pool of ten slots and their
// stacks, the ring, OS_AddThread, OS_Id and the reset of the table.
//
// OS_AddThread keeps its interrupts-disabled stretches short: it claims a
// slot under one critical section, fills the block and its stack image
// unlocked (a claimed slot outside the ring is seen by nobody else), and links
// it into the ring under a second one. Searches run unlocked and their result
// is re-checked under the lock: a handler may add a thread meanwhile, and a
// thread switched out in the middle of its walk may find on its return that
// others have ended or been added.
#include "kernel/OS.h"
#include "kernel/OS_Context.h"
#include "kernel/OS_Internal.h"

// ---- Data ---------------------------------------------------------------------

TCB_t tcbs[MAXTHREADS];
alignas(8) int32_t stacks[MAXTHREADS][STACKSIZE];  // 8-byte aligned initial SP
// RunPt and NextThreadPt are defined in osasm.S.
uint32_t NumThread;
uint32_t ThreadId;
volatile uint32_t ringVersion;

static_assert(sizeof(stacks[0]) % 8 == 0, "every row must start 8-byte aligned");

namespace {

constexpr uint32_t NO_SLOT = MAXTHREADS;

// Any context. The slot of a thread that has ended stays taken while that
// thread still runs on its stack, that is until the switch leaves it and
// RunPt moves on.
bool isFree(uint32_t slot) { return tcbs[slot].Id == 0 && (NumThread == 0 || &tcbs[slot] != RunPt); }

// Unlocked: the lowest free slot, or NO_SLOT.
uint32_t lowestFreeSlot() {
  for (uint32_t slot = 0; slot < MAXTHREADS; slot++) {
    if (isFree(slot)) return slot;
  }
  return NO_SLOT;
}

// Thread or handler: takes a free slot and its identifier, or returns NO_SLOT
// when all are in use (ThreadId then stays as it was).
uint32_t claimSlot() {
  for (;;) {
    const uint32_t slot = lowestFreeSlot();
    if (slot == NO_SLOT) return NO_SLOT;
    const int32_t sr = StartCritical();
    const bool stillFree = isFree(slot);
    if (stillFree) tcbs[slot].Id = ++ThreadId;
    EndCritical(sr);
    if (stillFree) return slot;
  }
}

// Unlocked, on a claimed slot: the fields and the context that the switch
// resumes at `task`, with OS_Kill as its return address.
void prepareThread(uint32_t slot, void (*task)(void), uint32_t priority) {
  TCB_t& thread = tcbs[slot];
  thread.Priority = static_cast<int32_t>(priority);
  thread.BlockPt = nullptr;
  thread.Sleep = 0;
  stacks[slot][0] = static_cast<int32_t>(os::STACK_GUARD);
  int32_t* const top = &stacks[slot][os::CONTEXT_FIRST_WORD];
  // Register fill: each byte repeats the register's number.
  *reinterpret_cast<os::SavedContext*>(top) = {
      .r8 = 0x08080808u, .r9 = 0x09090909u, .r10 = 0x0A0A0A0Au, .r11 = 0x0B0B0B0Bu,
      .r4 = 0x04040404u, .r5 = 0x05050505u, .r6 = 0x06060606u, .r7 = 0x07070707u,
      .frame = {.r0 = 0x00000000u, .r1 = 0x01010101u, .r2 = 0x02020202u, .r3 = 0x03030303u,
                .r12 = 0x12121212u, .lr = reinterpret_cast<uint32_t>(&OS_Kill),
                .pc = reinterpret_cast<uint32_t>(task), .xpsr = os::INITIAL_XPSR},
  };
  thread.stackPointer = top;
}

// Locked: links `thread` just before `successor` if the ring is still as the
// unlocked walk saw it (`version`). The first thread becomes RunPt and its own
// successor.
bool tryLink(TCB_t* thread, TCB_t* predecessor, TCB_t* successor, uint32_t version) {
  if (NumThread == 0) {
    RunPt = thread;
    thread->Next = thread;
  } else if (predecessor != nullptr && ringVersion == version) {
    thread->Next = successor;
    predecessor->Next = thread;
  } else {
    return false;
  }
  NumThread++;
  os::ringChanged();
  return true;
}

// Thread or handler: puts `thread` into the ring just before the running
// thread, the last to run counting from it. The walk runs unlocked; a change
// of the ring meanwhile (by a handler, or by another thread while this one
// was switched out) makes it walk again.
void linkBeforeRunning(TCB_t* thread) {
  for (;;) {
    const uint32_t version = os::ringVersionBeforeWalk();
    TCB_t* successor = nullptr;
    TCB_t* predecessor = nullptr;
    if (NumThread != 0) {
      successor = os::ringMember();
      predecessor = os::predecessorOf(successor);
    }
    const int32_t sr = StartCritical();
    const bool linked = tryLink(thread, predecessor, successor, version);
    EndCritical(sr);
    if (linked) return;
  }
}

}  // namespace

// ---- Operations -----------------------------------------------------------------

// Start-up, thread or handler.
int OS_AddThread(void (*task)(void), uint32_t /*stackSize*/, uint32_t priority) {
  const uint32_t slot = claimSlot();
  if (slot == NO_SLOT) return 0;
  prepareThread(slot, task, priority);
  linkBeforeRunning(&tcbs[slot]);
  return 1;
}

// Thread or handler: a single read of RunPt and of its Id.
uint32_t OS_Id(void) { return RunPt->Id; }

// Start-up, interrupts disabled.
void resetThreadTable(void) {
  NumThread = 0;
  ThreadId = 0;
  for (uint32_t n = 0; n < MAXTHREADS; n++) {
    tcbs[n].Id = 0;
    for (uint32_t j = 0; j < STACKSIZE; j++) stacks[n][j] = static_cast<int32_t>(os::STACK_GUARD + j);
  }
}
