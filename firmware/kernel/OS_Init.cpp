// Kernel initialisation.
#include "kernel/OS_Init.h"

#include "Timer.h"
#include "drivers/RTOS_ST7735.h"
#include "drivers/RTOS_UARTints.h"
#include "kernel/OS.h"
#include "kernel/OSPeriodic.h"
#include "kernel/OS_Internal.h"

namespace {

constexpr uint32_t CONSOLE_PRIORITY = 1;
constexpr uint16_t BLACK = 0x0000;
constexpr int16_t WHITE = -1;  // 0xFFFF as the signed colour argument

// Start-up: a black screen with the title on the first text row. The LCD's
// start-up waits by busy loops, so it works with interrupts disabled.
void initDisplay() {
  char title[] = "VORMALT Lab 2";
  ST7735_InitR(INITR_REDTAB);
  ST7735_FillScreen(BLACK);
  ST7735_DrawString(0, 0, title, WHITE);
}

}  // namespace

// Start-up, once; interrupts stay disabled until OS_Launch.
void OS_Init(void) {
  OSDisableInterrupts();
  TimerG12_Init();
  UART_Init(CONSOLE_PRIORITY);
  initDisplay();
  OS_ClearMsTime();
  resetThreadTable();
  resetPeriodicTasks();
}
