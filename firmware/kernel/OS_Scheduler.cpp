// Round-robin scheduling: the choice of the next thread, OS_Launch, OS_Suspend,
// OS_Sleep and the credit of cut-short slices. The tick handler and the stack
// swaps are in osasm.S.
//
// Stacks are switched only in PendSV. The tick chooses the next thread and
// pends the switch; PendSV takes the tick's choice, or makes its own for
// OS_Suspend and OS_Kill (and when the tick found no runnable thread), with
// interrupts enabled, just before the swap. A thread chosen either way is
// runnable and in the ring, and stays so until the swap (handlers may wake
// threads or add them, never put one to sleep or end it, and no thread runs
// between the tick and the switch it pended).
//
// Sleep is counted in ticks, but a thread that gives up its slice restarts the
// count of the next one, so that thread gets a whole slice: while every
// thread only yields or waits, no slice would ever run out. restartSlice
// therefore keeps the cycles each cut-short slice used, and once they add up
// to a whole slice it owes the sleepers a tick, which the next PendSV counts
// down (a real tick, pulsed on PB22, stays the mark of a slice that ran out).
#include "kernel/OS.h"
#include "kernel/OS_Internal.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t SLICE_MIN = 7200;      // 90 us at 80 MHz
constexpr uint32_t SLICE_MAX = 0xFFFFF;   // about 13.1 ms at 80 MHz
constexpr uint32_t CYCLES_PER_MS = 80000;  // the 80 MHz bus the sleep unit assumes
constexpr uint32_t SYSTICK_ON_CORE_CLOCK_WITH_IRQ =
    hw::systick::CTRL_ENABLE | hw::systick::CTRL_TICKINT | hw::systick::CTRL_CLKSOURCE_CORE;
// SHPR3: SysTick (bits 31:24) at level 2, PendSV (bits 23:16) at level 3.
constexpr uint32_t SHPR3_KEPT = 0x0000FFFFu;
constexpr uint32_t SHPR3_SYSTICK_2_PENDSV_3 = 0x80C00000u;

// Cycles of a restarted slice that the count read in restartSlice misses: the
// store that clears it, and the reload that follows.
constexpr uint32_t CYCLES_UNSEEN_AT_RESTART = 3;

// Cycles of cut-short slices not yet counted as a tick; below one slice.
uint32_t unticked;

// Whole slices of cut-short ones, not yet counted down. Raised by threads
// (locked), lowered only by PendSV, which threads never interrupt.
volatile uint32_t ticksOwed;

// Any context, interrupts disabled: the next thread gets a whole slice; the
// cycles this one used are kept, and owe the sleepers a tick once they make a
// slice. `load` is SysTick->LOAD, read by the caller before the lock.
inline void restartSlice(uint32_t load) {
  const uint32_t left = SysTick->VAL;
  SysTick->VAL = 0;
  uint32_t used = unticked + (load - left + CYCLES_UNSEEN_AT_RESTART);
  if (used > load) {
    used -= load + 1;
    ticksOwed = ticksOwed + 1;
  }
  unticked = used;
}

// One step down for `thread` if it sleeps.
inline void countDown(TCB_t* thread) {
  if (thread->Sleep != 0) thread->Sleep = thread->Sleep - 1;
}

// PendSV: the ticks owed to the sleepers, one step down for every sleeping
// thread per tick, each under its own short lock, since the tick may strike
// in between and counts them down too. A leaf, out of line: the usual switch
// owes none, and PendSV's stack on a thread's row stays shallow.
[[gnu::noinline]] void payOwedTicks() {
  while (ticksOwed != 0) {
    ticksOwed = ticksOwed - 1;
    TCB_t* const first = os::ringMember();
    TCB_t* thread = first;
    do {
      __asm volatile("cpsid i" ::: "memory");
      countDown(thread);
      __asm volatile("cpsie i" ::: "memory");
      thread = thread->Next;
    } while (thread != first);
  }
}

}  // namespace

// PendSV, interrupts enabled. The walk is bounded: with the running thread in
// the ring it reaches it last; after OS_Kill it starts at the old successor.
int Scheduler(void) {
  TCB_t* thread = RunPt;
  for (uint32_t step = 0; step < MAXTHREADS; step++) {
    thread = thread->Next;
    if (os::isRunnable(thread)) {
      NextThreadPt = thread;
      return 1;
    }
  }
  return 0;
}

// PendSV, interrupts enabled. With no runnable thread the processor idles
// here, below every interrupt, until a tick wakes a sleeper or a handler adds
// a thread; the kernel has no idle thread of its own.
void chooseNextThread(void) {
  if (ticksOwed != 0) payOwedTicks();
  while (Scheduler() == 0) {
    __asm volatile("" ::: "memory");  // re-read the table on every pass
  }
}

// Any context. The barrier keeps the caller's stores (a Sleep count, a ring
// change) ahead of the request.
void ContextSwitch(void) {
  __asm volatile("" ::: "memory");
  SCB->ICSR = hw::scb::ICSR_PENDSVSET;
}

// Start-up, interrupts disabled.
void OS_Launch(uint32_t theTimeSlice) {
  if (theTimeSlice < SLICE_MIN || theTimeSlice > SLICE_MAX) stopSystem();
  SysTick->LOAD = theTimeSlice - 1;
  SysTick->CTRL = SYSTICK_ON_CORE_CLOCK_WITH_IRQ;
  SCB->SHP[1] = (SCB->SHP[1] & SHPR3_KEPT) | SHPR3_SYSTICK_2_PENDSV_3;
  SysTick->VAL = 0;
  unticked = 0;
  ticksOwed = 0;
  StartOS();
}

// Thread (or the gate): the next thread starts a whole slice. Only the
// slice's restart is under the lock, inline: the read and clear of the count
// (a tick between them would lose the cycles) and the credit it adds to.
void OS_Suspend(void) {
  const uint32_t load = SysTick->LOAD;
  uint32_t primask;
  __asm volatile("mrs %0, primask\n\tcpsid i" : "=r"(primask)::"memory");
  restartSlice(load);
  __asm volatile("msr primask, %0" ::"r"(primask) : "memory");
  ContextSwitch();
}

// Thread: whole slices in sleepTime ms; 0 makes it a plain OS_Suspend. The
// count is a single store, which the tick cannot cut in two.
void OS_Sleep(uint32_t sleepTime) {
  RunPt->Sleep = (sleepTime * CYCLES_PER_MS) / (SysTick->LOAD + 1);
  OS_Suspend();
}
