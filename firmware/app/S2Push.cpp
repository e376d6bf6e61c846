// The S2 task: a status-page thread per accepted press.
#include "app/CountCreated.h"
#include "app/TestProgram.h"
#include "drivers/LaunchPad.h"
#include "kernel/OS.h"
#include "kernel/OSPeriodic.h"
#include "mspm0g3507.h"

namespace {

// A press is accepted only when more than this many milliseconds have passed
// since the last accepted one: contact bounces come sooner.
constexpr uint32_t DEBOUNCE_MS = 20;
constexpr uint32_t BUTTON_WORK_STACK = 100;

}  // namespace

// GROUP1 interrupt (priority 1), or the interpreter thread ("robot").
void S2Push(void) {
  GPIOA->DOUTTGL31_0 = profiling::S2PUSH_PA9;  // a short pulse marks the entry
  GPIOA->DOUTTGL31_0 = profiling::S2PUSH_PA9;
  if (OS_MsTime() > DEBOUNCE_MS) {
    if (OS_AddThread(ButtonWork, BUTTON_WORK_STACK, 0) != 0) countCreated(1);
    OS_ClearMsTime();
  }
  GPIOA->DOUTTGL31_0 = profiling::S2PUSH_PA9;
}
