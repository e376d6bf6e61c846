// Kernel-internal names shared between the kernel's files (and its tests).
#pragma once

#include <cstdint>

#include "kernel/OS.h"

extern "C" {

// Start-up, interrupts disabled: the thread-table part of OS_Init. No thread
// exists afterwards, every slot is free and every stack word j of every row
// holds 0xFFFF0000 + j.
void resetThreadTable(void);

// PendSV, interrupts enabled: sets NextThreadPt, waiting (interruptible)
// while no thread is runnable. Never returns with NextThreadPt not runnable.
void chooseNextThread(void);

// Thread (directly or through the gate), interrupts enabled: takes the running
// thread out of the ring, frees its slot and pends the switch that leaves it.
// Returns with the switch pending; stops the system if it was the last thread.
void endRunningThread(void);

// Not 0 while NextThreadPt is the tick's choice for the switch it pended:
// PendSV then takes it rather than choosing (osasm.S, beside RunPt).
extern volatile uint32_t tickChose;

// Bumped, with interrupts disabled, by every change of the ring: a walk made
// with interrupts enabled is valid only if it did not change meanwhile.
extern volatile uint32_t ringVersion;

// Any context: the endless loop, interrupts disabled, of a fatal stop.
[[noreturn]] void stopSystem(void);

// PendSV: a thread ran past the bottom of its row (its guard word changed).
// Stops in its own endless loop, interrupts disabled, with the thread's
// control block in R0 for a debugger (osasm.S).
[[noreturn]] void stackOverflowStop(TCB_t* thread);

// The gate's services by number (osasm.S); a null entry is an absent service.
extern void (*const SVCJumpTable[])(void);
void EndSVC(void);  // the gate's common exit (a label inside SVC_Handler)

}  // extern "C"

namespace os {

// Sleep value of a thread that has ended: no tick counts it down, no choice takes it.
inline constexpr uint32_t ENDED = 0xFFFFFFFFu;

// Word 0 of every thread's row, the last a stack can reach: a thread whose
// stack reaches it has overflowed (the row below belongs to a neighbour).
// The value is also what the table's reset writes there.
inline constexpr uint32_t STACK_GUARD = 0xFFFF0000u;  // checked against osasm_layout.h

inline bool isRunnable(const TCB_t* thread) {
  return thread->Sleep == 0 && thread->BlockPt == nullptr;
}

// The running thread is in the ring except after endRunningThread, until the
// switch leaves it; its slot is then already free (Id 0) and its Next still
// names its old successor, which is in the ring.
inline TCB_t* ringMember() { return RunPt->Id != 0 ? RunPt : RunPt->Next; }

// Any context, interrupts enabled or not: the block whose Next is `member`, a
// ring member, or null if MAXTHREADS steps did not find it (the ring changed
// under an unlocked walk). An unlocked walk may pass through blocks that left
// the ring meanwhile (a thread may end while the walker is switched out), so
// its caller keeps the result only if ringVersion, read before the walk, is
// unchanged once it holds the lock.
inline TCB_t* predecessorOf(TCB_t* member) {
  TCB_t* walker = member;
  for (uint32_t step = 0; step < MAXTHREADS; step++) {
    TCB_t* const next = walker->Next;
    if (next == member) return walker;
    walker = next;
  }
  return nullptr;
}

// Any context: the ring's version before an unlocked walk. The compiler may
// not move the walk's loads above it.
inline uint32_t ringVersionBeforeWalk() {
  const uint32_t version = ringVersion;
  __asm volatile("" ::: "memory");
  return version;
}

// Locked: every link and unlink of the ring calls this.
inline void ringChanged() { ringVersion = ringVersion + 1; }

}  // namespace os
