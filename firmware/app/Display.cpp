// The lidar pipeline's last stage: each block's mean on the top half of the LCD.
#include "app/AppGlobals.h"
#include "app/LcdLines.h"
#include "app/MeasurementRun.h"
#include "app/TestProgram.h"
#include "drivers/LaunchPad.h"
#include "dsp/IRDistance.h"
#include "kernel/OS.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t TOP_HALF = 0;
constexpr uint32_t FULL_SCALE_MV = 3000, FULL_SCALE_SAMPLE = 4095;
constexpr uint32_t DISPLAY_SENSOR = 1;

// Any context: the value read as a 12-bit sample of a 3000 mV full scale.
uint32_t millivoltsOf(uint32_t sample) { return sample * FULL_SCALE_MV / FULL_SCALE_SAMPLE; }

// Thread: waits for the next mean and shows it two ways. Not inlined: the
// values it holds stay out of Display's frame, under every line it draws.
__attribute__((noinline)) void showNextValue() {
  GPIOB->DOUTTGL31_0 = profiling::DISPLAY_PB1;
  const uint32_t data = OS_MailBox_Recv();
  const uint32_t voltage = millivoltsOf(data);
  const uint32_t distance = static_cast<uint32_t>(IRDistance_Convert(static_cast<int32_t>(data), DISPLAY_SENSOR));
  GPIOB->DOUTTGL31_0 = profiling::DISPLAY_PB1;
  showLine(TOP_HALF, 2, "v(mV) =", voltage);
  showLine(TOP_HALF, 3, "d(mm) =", distance);
  GPIOB->DOUTTGL31_0 = profiling::DISPLAY_PB1;
}

}  // namespace

// Thread. The run's end is checked once per value: waiting for a value that
// never comes keeps this thread in the mailbox for good.
void Display(void) {
  showLine(TOP_HALF, 1, "Run length = ", RUN_SECONDS);
  while (!measurementRunOver()) showNextValue();
  showLine(TOP_HALF, 4, "Num samples =", FilterWork);
  OS_Kill();
}
