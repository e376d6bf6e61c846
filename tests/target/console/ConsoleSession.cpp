// The console as the application runs it: UART0 at priority 1 and the
// interpreter thread under the kernel, with a second thread sharing the
// processor. vboard types the lines (--type) and watches the replies
// (--expect); see CMakeLists.txt for the session.
#include "BoardTest.h"
#include "Clock.h"
#include "app/Interpreter.h"
#include "drivers/LaunchPad.h"
#include "drivers/RTOS_UARTints.h"
#include "kernel/OS.h"
#include "kernel/OS_Internal.h"

namespace {

constexpr uint32_t TWO_MS_SLICE = 160000;

// Keeps the scheduler switching while the interpreter waits for keys.
void spinner() {
  for (;;) OS_Suspend();
}

}  // namespace

BOARD_TEST(console_session) {
  OSDisableInterrupts();
  Clock_Init80MHz(0);
  LaunchPad_Init();
  resetThreadTable();
  UART_Init(1);
  CHECK_EQ(OS_AddThread(Interpreter, 128, 0), 1);
  CHECK_EQ(OS_AddThread(spinner, 128, 0), 1);
  OS_Launch(TWO_MS_SLICE);
}
