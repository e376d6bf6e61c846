// Words that connect the calculator to the rest of the system: live values
// pushed on the stack, a sample of any ADC0 channel, a value on the LCD.
#include "ADC.h"
#include "app/AppGlobals.h"
#include "app/Interpreter.h"
#include "kernel/OSPeriodic.h"

// The LCD driver; weak, so "l=" only skips the drawing in programs without it.
extern "C" void ST7735_Message(uint32_t d, uint32_t l, char* pt, int32_t value) __attribute__((weak));

int Device = 0;
int Line = 1;

namespace {

constexpr int LINES_USED = 4;  // "l=" cycles over lines 1 to 4
constexpr uint32_t VDDA_REFERENCE = 0;

char device0Label[] = "Dev0 Data = ";
char device1Label[] = "Dev1 Data = ";

}  // namespace

// Values of 2^31 and above keep their bits and read back negative.
void PushTime(void) { Push(static_cast<int>(OS_MsTime())); }

void Pushtime(void) { Push(static_cast<int>(OS_Time())); }

void PushDistance(void) { Push(static_cast<int>(Distance)); }

// The channel is passed unchecked; ADC0_Init ignores channels above 31 and
// the sample then comes from the channel set before. The periodic task
// samples the new channel from now on as well.
void inADC(void) {
  if (!CanPop(1)) return;
  const int channel = Pop();
  ADC0_Init(static_cast<uint32_t>(channel), VDDA_REFERENCE);
  Push(static_cast<int>(ADC0_In()));
}

void outLED(void) {
  if (!CanPop(1)) return;
  const int value = Pop();
  char* label = (Device == 0) ? device0Label : device1Label;
  if (ST7735_Message) {
    ST7735_Message(static_cast<uint32_t>(Device), static_cast<uint32_t>(Line), label, value);
  }
  Line++;
  if (Line > LINES_USED) Line = 1;
}
