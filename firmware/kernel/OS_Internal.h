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

// Any context: the endless loop, interrupts disabled, of a fatal stop.
[[noreturn]] void stopSystem(void);

// The gate's services by number (osasm.S); a null entry is an absent service.
extern void (*const SVCJumpTable[])(void);
void EndSVC(void);  // the gate's common exit (a label inside SVC_Handler)

}  // extern "C"

namespace os {

// Sleep value of a thread that has ended: no tick counts it down, no choice takes it.
inline constexpr uint32_t ENDED = 0xFFFFFFFFu;

inline bool isRunnable(const TCB_t* thread) {
  return thread->Sleep == 0 && thread->BlockPt == nullptr;
}

// The running thread is in the ring except after endRunningThread, until the
// switch leaves it; its slot is then already free (Id 0) and its Next still
// names its old successor, which is in the ring.
inline TCB_t* ringMember() { return RunPt->Id != 0 ? RunPt : RunPt->Next; }

// The block in the ring whose Next is `member`, a ring member. Any context;
// a caller that walks with interrupts enabled re-checks the result locked
// (handlers may insert a thread meanwhile, never remove one).
inline TCB_t* predecessorOf(TCB_t* member) {
  TCB_t* walker = member;
  while (walker->Next != member) walker = walker->Next;
  return walker;
}

}  // namespace os
