// Scenarios whose timing the host measures in core cycles: the bounds of
// OS_Launch, slices, a suspend half-way through a slice, sleep counts and a
// single thread. `scenarioParameter` is the time slice given to OS_Launch.
//
//   1 ALTERNATE  T1 and T2 spin; only the tick switches them
//   2 HALFWAY    T1 spins half a slice, gives up the rest, then spins; T2 spins
//   3 SLEEP_50   T1 sleeps 50 ms, then spins; T2 spins
//   4 SLEEP_1    T1 sleeps 1 ms, then spins; T2 spins
//   5 ALONE      T1 spins alone, counting
//   6 ALL_ASLEEP T1 sleeps 5 ms and T2 10 ms at once: no thread is runnable
//   7 LAST_ENDS  T1, alone, returns from its task
//   8 SLEEP_BESIDE_WAIT  T1 sleeps 10 ms; T2 waits on a semaphore nobody
//                signals, so no slice ever runs out
//   9 NINE_ASLEEP nine threads sleep for ever; T1 only yields
#include "Driven.h"
#include "KernelTest.h"
#include "mspm0g3507.h"

volatile uint32_t started;     // T1 has run
volatile uint32_t aloneCount;  // ALONE's progress
volatile uint32_t wokeUp;      // bit 0: T1 returned from OS_Sleep, bit 1: T2
volatile uint32_t yields;      // NINE_ASLEEP: T1's suspends

namespace {

enum Scenario : uint32_t {
  ALTERNATE = 1, HALFWAY = 2, SLEEP_50 = 3, SLEEP_1 = 4, ALONE = 5, ALL_ASLEEP = 6, LAST_ENDS = 7,
  SLEEP_BESIDE_WAIT = 8, NINE_ASLEEP = 9
};

constexpr uint32_t FOREVER_MS = 50000;
Sema4Type neverSignalled;

void sleepForever() { OS_Sleep(FOREVER_MS); }

void spinHalfASliceThenSuspend() {
  const uint32_t half = (SysTick->LOAD + 1) / 2;
  while (SysTick->VAL > half) {
  }
  OS_Suspend();
}

void first() {
  started = 1;
  switch (scenario) {
    case HALFWAY:
      spinHalfASliceThenSuspend();
      break;
    case SLEEP_50:
      OS_Sleep(50);
      wokeUp = 1;
      break;
    case SLEEP_1:
      OS_Sleep(1);
      wokeUp = 1;
      break;
    case ALONE:
      for (;;) aloneCount = aloneCount + 1;
    case ALL_ASLEEP:
      OS_Sleep(5);
      wokeUp = wokeUp | 1u;
      break;
    case LAST_ENDS:
      return;
    case SLEEP_BESIDE_WAIT:
      OS_Sleep(10);
      wokeUp = 1;
      break;
    case NINE_ASLEEP:
      for (;;) {
        OS_Suspend();
        yields = yields + 1;
      }
  }
  driven::spinForever();
}

void second() {
  if (scenario == ALL_ASLEEP) {
    OS_Sleep(10);
    wokeUp = wokeUp | 2u;
  }
  if (scenario == SLEEP_BESIDE_WAIT) OS_Wait(&neverSignalled);
  driven::spinForever();
}

}  // namespace

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  OS_InitSemaphore(&neverSignalled, 0);
  OS_AddThread(first, 128, 0);
  if (scenario == NINE_ASLEEP) {
    while (NumThread < MAXTHREADS) OS_AddThread(sleepForever, 128, 0);
  } else if (scenario != ALONE && scenario != LAST_ENDS) {
    OS_AddThread(second, 128, 0);
  }
  OS_Launch(scenarioParameter);
}
