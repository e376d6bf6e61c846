// The 1 ms data acquisition task: infrared distance and sampling jitter.
#include "ADC.h"
#include "app/AppGlobals.h"
#include "app/MeasurementRun.h"
#include "app/TaskGlobals.h"
#include "app/TestProgram.h"
#include "drivers/LaunchPad.h"
#include "dsp/IRDistance.h"
#include "dsp/LPF.h"
#include "kernel/OS.h"
#include "kernel/OSPeriodic.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t PERIOD_CYCLES = 80000;  // 1 ms of 12.5 ns bus cycles
constexpr uint32_t INFRARED_SENSOR = 0;

uint32_t LastTime;  // OS_Time of the previous counted sample

// TIMG7 interrupt: absolute deviation of `period` from 1 ms, in bus cycles.
uint32_t jitterOf(uint32_t period) {
  return period < PERIOD_CYCLES + 1 ? PERIOD_CYCLES - period : period - PERIOD_CYCLES;
}

// TIMG7 interrupt: the maximum and the histogram, whose last cell also counts
// every larger jitter.
void recordJitter(uint32_t jitter) {
  if (jitter > static_cast<uint32_t>(MaxJitter)) MaxJitter = static_cast<int32_t>(jitter);
  const uint32_t cell = jitter >= JitterSize ? JitterSize - 1 : jitter;
  JitterHistogram[cell]++;
}

// TIMG7 interrupt, during the run: counts the sample and, from the second
// one on, measures the period since the previous one.
void countSample(uint32_t thisTime) {
  FilterWork = FilterWork + 1;
  if (FilterWork >= 2) recordJitter(jitterOf(OS_TimeDifference(LastTime, thisTime)));
  ChecksWork = Checks;
  LastTime = thisTime;
}

}  // namespace

// TIMG7 interrupt, priority 0. The time stamp follows the conversion, so a
// varying conversion time shows as jitter.
void DAS(void) {
  GPIOA->DOUTTGL31_0 = profiling::DAS_PA8;
  const uint32_t input = ADC0_In();
  GPIOA->DOUTTGL31_0 = profiling::DAS_PA8;  // the pulse spans the conversion
  const uint32_t thisTime = OS_Time();
  FilterOutput = static_cast<uint32_t>(Filter(static_cast<int32_t>(input)));
  Distance = static_cast<uint32_t>(IRDistance_Convert(static_cast<int32_t>(FilterOutput), INFRARED_SENSOR));
  if (!measurementRunOver()) countSample(thisTime);
  GPIOA->DOUTTGL31_0 = profiling::DAS_PA8;  // end of the run
}
