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

namespace {

// Any context: true, and the debounce time restarted, when a press is due.
// The interpreter thread can be interrupted by the button's own call of
// S2Push: test and restart are one critical section, so only one of the two
// accepts a press.
bool acceptPress() {
  const int32_t sr = StartCritical();
  const bool accepted = OS_MsTime() > DEBOUNCE_MS;
  if (accepted) OS_ClearMsTime();
  EndCritical(sr);
  return accepted;
}

}  // namespace

// GROUP1 interrupt (priority 1), or the interpreter thread ("robot").
void S2Push(void) {
  GPIOA->DOUTTGL31_0 = profiling::S2PUSH_PA9;  // a short pulse marks the entry
  GPIOA->DOUTTGL31_0 = profiling::S2PUSH_PA9;
  if (acceptPress() && OS_AddThread(ButtonWork, BUTTON_WORK_STACK, 0) != 0) countCreated(1);
  GPIOA->DOUTTGL31_0 = profiling::S2PUSH_PA9;
}
