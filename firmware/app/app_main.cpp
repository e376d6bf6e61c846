// The test program's entry and start-up: board, kernel and devices, the
// inter-thread objects, the interrupt tasks and the first three threads.
#include "ADC.h"
#include "Clock.h"
#include "app/AppGlobals.h"
#include "app/CountCreated.h"
#include "app/Interpreter.h"
#include "app/Logic.h"
#include "app/TestProgram.h"
#include "drivers/LaunchPad.h"
#include "kernel/OS.h"
#include "kernel/OSPeriodic.h"
#include "kernel/OS_Init.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t KERNEL_FIFO_SLOTS = 64;
constexpr uint32_t INFRARED_CHANNEL = 3, REFERENCE_VDDA = 0;
constexpr uint32_t S2_PRIORITY = 1;
constexpr uint32_t DAS_PERIOD_US = 1000, DAS_PRIORITY = 0;
constexpr uint32_t THREAD_STACK = 128;
constexpr uint32_t TIME_SLICE_CYCLES = 160000;  // 2 ms at 80 MHz

// Start-up: the threads added before launch; Consumer runs first.
void addFirstThreads() {
  NumCreated = 0;
  countCreated(OS_AddThread(Consumer, THREAD_STACK, 0));
  countCreated(OS_AddThread(Interpreter, THREAD_STACK, 0));
  countCreated(OS_AddThread(VirusDetector, THREAD_STACK, 0));
}

}  // namespace

// Start-up, interrupts disabled throughout; interrupts come on when the
// first thread starts.
int realmain(void) {
  OS_Init();
  Logic_Init();
  MaxJitter = 0;
  DataLost = 0;
  FilterWork = 0;
  OS_MailBox_Init();
  OS_Fifo_Init(KERNEL_FIFO_SLOTS);
  ADC0_Init(INFRARED_CHANNEL, REFERENCE_VDDA);
  OS_AddS2Task(S2Push, S2_PRIORITY);
  OS_AddPeriodicThread(DAS, DAS_PERIOD_US, DAS_PRIORITY);
  addFirstThreads();
  OS_Launch(TIME_SLICE_CYCLES);
}

// Reset entry's callee, after RAM is set up.
int main(void) {
  hw::disableInterrupts();
  Clock_Init80MHz(0);
  LaunchPad_Init();
  realmain();
}
