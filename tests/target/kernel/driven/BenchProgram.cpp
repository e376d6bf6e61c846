// Workloads for the kernel benchmark (bench/kernel), which measures them in
// core cycles from the host. `scenarioParameter` is the scenario's number of
// threads where it has one.
//
//   1 SWITCH     `scenarioParameter` threads (2 if 0) spin; the tick switches
//                them (slice 20000)
//   2 SUSPEND    T1 and T2 give up their slices to each other
//   3 SEMAPHORE  T1 signals and waits on a semaphore that is never empty
//   4 ADD        T1 fills the ring to `scenarioParameter` threads, then adds
//                one more between sweepWindowStart and sweepWindowEnd
//   5 MIX        every kernel operation, under ticks and the test interrupt:
//                the run in which the longest interrupts-disabled stretch is found
//   6 SLEEPERS   T1 and T2 spin beside `scenarioParameter` threads that sleep
#include "Driven.h"
#include "KernelTest.h"

namespace {

enum Scenario : uint32_t { SWITCH = 1, SUSPEND = 2, SEMAPHORE = 3, ADD = 4, MIX = 5, SLEEPERS = 6 };

constexpr uint32_t SWITCH_SLICE = 20000, MIX_SLICE = 7200;

Sema4Type unit;
volatile uint32_t mixRounds;

void sleepForever() { OS_Sleep(50000); }

void addSpinners(uint32_t threads) {
  for (uint32_t n = 0; n < threads; n++) OS_AddThread(driven::spinForever, 128, 0);
}

void suspendForever() {
  for (;;) OS_Suspend();
}

void signalAndWaitForever() {
  OS_InitSemaphore(&unit, 0);
  for (;;) {
    OS_Signal(&unit);
    OS_Wait(&unit);
  }
}

void fillThenAdd() {
  while (NumThread < scenarioParameter) OS_AddThread(kt::yieldForever, 128, 0);
  sweepWindowStart();
  OS_AddThread(driven::spinForever, 128, 0);
  sweepWindowEnd();
  driven::spinForever();
}

// ---- MIX -------------------------------------------------------------------

void shortLived() { OS_Sleep(1); }

void mixProducer() {
  for (uint32_t n = 0;; n++) {
    OS_AddThread(shortLived, 128, 0);
    OS_MailBox_Send(n);
    OS_Fifo_Put(n);
    kt::raiseTestInterrupt();
    OS_Sleep(n % 3);
  }
}

void mixConsumer() {
  for (;;) {
    OS_MailBox_Recv();
    OS_Fifo_Get();
    OS_Fifo_Get();
    mixRounds = mixRounds + 1;
  }
}

void startMix() {
  kt::armTestInterrupt();
  OS_MailBox_Init();
  OS_Fifo_Init(16);
  OS_AddThread(mixProducer, 128, 0);
  OS_AddThread(mixConsumer, 128, 0);
  // Spins through its slices: threads that only give theirs up would keep
  // the tick from ever coming, and sleepers from waking.
  OS_AddThread(driven::spinForever, 128, 0);
  OS_Launch(MIX_SLICE);
}

}  // namespace

// The test interrupt adds a thread and feeds the FIFO, as the button and
// lidar handlers do.
void kt::testInterrupt() {
  OS_AddThread(shortLived, 128, 0);
  OS_Fifo_Put(0xFEED);
}

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  switch (scenario) {
    case SWITCH:
      addSpinners(scenarioParameter != 0 ? scenarioParameter : 2);
      OS_Launch(SWITCH_SLICE);
    case SLEEPERS:
      addSpinners(2);
      for (uint32_t n = 0; n < scenarioParameter; n++) OS_AddThread(sleepForever, 128, 0);
      OS_Launch(SWITCH_SLICE);
    case SUSPEND:
      OS_AddThread(suspendForever, 128, 0);
      OS_AddThread(suspendForever, 128, 0);
      break;
    case SEMAPHORE:
      OS_AddThread(signalAndWaitForever, 128, 0);
      break;
    case ADD:
      OS_AddThread(fillThenAdd, 128, 0);
      break;
    case MIX:
      startMix();
  }
  OS_Launch(kt::QUIET_SLICE);
}
