// The status page that each accepted press of S2 draws on the bottom half of the LCD.
#include "app/AppGlobals.h"
#include "app/LcdLines.h"
#include "app/TaskGlobals.h"
#include "app/TestProgram.h"
#include "kernel/OS.h"
#include "kernel/OSPeriodic.h"

namespace {

constexpr uint32_t BOTTOM_HALF = 1;
constexpr uint32_t PAGE_DELAY_MS = 50;

// One line of the page below the identifier: a 13-character label and the
// value read when the line is drawn.
struct StatusLine {
  const char* label;
  uint32_t (*value)();
};

constexpr StatusLine STATUS_LINES[] = {
    {"Distance(mm)=", [] { return uint32_t{Distance}; }},
    {"Checks      =", [] { return uint32_t{Checks}; }},
    {"DataLost    =", [] { return uint32_t{DataLost}; }},
    {"Jitter (cyc)=", [] { return static_cast<uint32_t>(MaxJitter); }},
    {"NumCreated  =", [] { return uint32_t{NumCreated}; }},
};

}  // namespace

// Thread, one per accepted press; ends itself.
void ButtonWork(void) {
  showLine(BOTTOM_HALF, 0, "myID        =", OS_Id());
  OS_Sleep(PAGE_DELAY_MS);
  uint32_t line = 1;
  for (const StatusLine& status : STATUS_LINES) showLine(BOTTOM_HALF, line++, status.label, status.value());
  OS_Kill();
}
