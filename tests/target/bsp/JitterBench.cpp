// Jitter of a 1 kHz periodic task at priority 0 while the kernel switches
// among three busy threads every 2 ms, measured as the acquisition task
// measures it: the OS_Time stamp after each ADC sample against the previous
// one, |period - 80000| cycles into a 64-cell histogram. Prints the figures.
#include "ADC.h"
#include "BoardTest.h"
#include "BspTest.h"
#include "KernelTest.h"
#include "TextLine.h"
#include "drivers/LaunchPad.h"
#include "kernel/OSPeriodic.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t SAMPLES = 1000;
constexpr uint32_t IDEAL_PERIOD = 80000;  // 1 ms in bus cycles
constexpr uint32_t TIME_SLICE = 160000;   // 2 ms, as the application runs

volatile uint32_t samples;
uint32_t lastTime;

uint32_t jitterOf(uint32_t period) {
  return period < IDEAL_PERIOD + 1 ? IDEAL_PERIOD - period : period - IDEAL_PERIOD;
}

void recordJitter(uint32_t thisTime) {
  const uint32_t jitter = jitterOf(OS_TimeDifference(lastTime, thisTime));
  if (jitter > static_cast<uint32_t>(MaxJitter)) MaxJitter = static_cast<int32_t>(jitter);
  JitterHistogram[jitter < JitterSize ? jitter : JitterSize - 1]++;
}

// The periodic task, shaped as the acquisition task: sample, stamp, measure.
void acquire() {
  GPIOA->DOUTTGL31_0 = profiling::DAS_PA8;
  (void)ADC0_In();
  GPIOA->DOUTTGL31_0 = profiling::DAS_PA8;
  const uint32_t thisTime = OS_Time();
  if (samples < SAMPLES) {
    samples = samples + 1;
    if (samples >= 2) recordJitter(thisTime);
    lastTime = thisTime;
  }
  GPIOA->DOUTTGL31_0 = profiling::DAS_PA8;
}

volatile uint32_t counted, guarded;

void countingThread() {
  for (;;) counted = counted + 1;
}

// Short critical sections, as the FIFO and semaphore code takes them.
void lockingThread() {
  for (;;) {
    const int32_t sr = StartCritical();
    guarded = guarded + 3;
    EndCritical(sr);
  }
}

// Reads the time base and ends the run once the task has its samples.
void watchingThread() {
  for (;;) {
    (void)OS_Time();
    if (samples >= SAMPLES) kt::leaveKernel();
  }
}

void printFigures() {
  boardtest::TextLine line;
  line.text("periodic jitter over ")
      .decimal(SAMPLES - 1)
      .text(" periods: max ")
      .decimal(static_cast<uint32_t>(MaxJitter))
      .text(" cycles")
      .print();
  line.text("histogram (cycles:count)");
  for (uint32_t i = 0; i < JitterSize; i++) {
    if (JitterHistogram[i] != 0) line.text(" ").decimal(i).text(":").decimal(JitterHistogram[i]);
  }
  line.print();
}

}  // namespace

BOARD_TEST(periodic_task_jitter_under_three_busy_threads) {
  bsp::bootBoard();
  ADC0_Init(3, 0);
  kt::freshKernel();
  resetPeriodicTasks();
  CHECK_EQ(OS_AddThread(countingThread, 128, 0), 1);
  CHECK_EQ(OS_AddThread(lockingThread, 128, 0), 1);
  CHECK_EQ(OS_AddThread(watchingThread, 128, 0), 1);
  CHECK_EQ(OS_AddPeriodicThread(acquire, 1000, 0), 1);
  kt::runKernel(TIME_SLICE);
  bsp::quietInterrupts();

  printFigures();
  uint32_t measured = 0;
  for (uint32_t i = 0; i < JitterSize; i++) measured += JitterHistogram[i];
  CHECK_EQ(measured, SAMPLES - 1);
  CHECK(counted > 0 && guarded > 0);                     // every thread had its slices
  CHECK(static_cast<uint32_t>(MaxJitter) < JitterSize);  // every period inside the histogram
}
