// Periodic tasks, the button task and the time base's arithmetic.
#include "kernel/OSPeriodic.h"

#include "ProfilingPins.h"
#include "Timer.h"
#include "mspm0g3507.h"

void (*PeriodicTask1)(void) = dummy;
void (*PeriodicTask2)(void) = dummy;
void (*S2Task)(void) = dummy;
volatile uint32_t TimeMs;
uint32_t JitterHistogram[JitterSize];
uint32_t JitterHistogram2[JitterSize];
volatile int32_t MaxJitter;
volatile uint32_t MaxJitter2;

namespace {

constexpr uint32_t HIGHEST_TASK_PRIORITY = 1;
// Both timers count microseconds: 80 MHz / 80 and 40 MHz / 40.
constexpr uint32_t TIMG7_US_PRESCALE = 80;
constexpr uint32_t TIMG8_US_PRESCALE = 40;

constexpr uint32_t PB21 = 1u << 21;  // switch S2, pulled up: a press falls
constexpr unsigned PB21_POLARITY_SHIFT = 2 * (21 - 16);
constexpr uint32_t PB21_POLARITY_MASK = 3u << PB21_POLARITY_SHIFT;
static_assert(PB21_POLARITY_MASK == 0x00000C00u);

void clearJitterRecords() {
  for (uint32_t i = 0; i < JitterSize; i++) {
    JitterHistogram[i] = 0;
    JitterHistogram2[i] = 0;
  }
  MaxJitter2 = 0;
  MaxJitter = 0;
}

}  // namespace

void dummy(void) {}

void resetPeriodicTasks(void) {
  PeriodicTask1 = dummy;
  PeriodicTask2 = dummy;
  S2Task = dummy;
  clearJitterRecords();
}

// The task is in its slot before the timer can fire.
int OS_AddPeriodicThread(void (*task)(void), uint32_t period, uint32_t priority) {
  if (task == nullptr || priority > HIGHEST_TASK_PRIORITY) return 0;
  const uint16_t timerPeriod = static_cast<uint16_t>(period);
  if (PeriodicTask1 == dummy) {
    PeriodicTask1 = task;
    TimerG7_IntArm(timerPeriod, TIMG7_US_PRESCALE, priority);
  } else {
    PeriodicTask2 = task;
    TimerG8_IntArm(timerPeriod, TIMG8_US_PRESCALE, priority);
  }
  return 1;
}

// Forgets any edge flagged before, so only presses from now on run the task;
// PB21 is the one GPIOB interrupt enabled. The task is installed before the
// interrupt is enabled.
int OS_AddS2Task(void (*task)(void), uint32_t priority) {
  if (task == nullptr || priority > HIGHEST_TASK_PRIORITY) return 0;
  S2Task = task;
  GPIOB->POLARITY31_16 =
      (GPIOB->POLARITY31_16 & ~PB21_POLARITY_MASK) | (hw::polarity::FALLING << PB21_POLARITY_SHIFT);
  GPIOB->CPU_INT.ICLR = PB21;
  GPIOB->CPU_INT.IMASK = PB21;
  hw::irqSetPriority(hw::irq::GROUP1, priority);
  hw::irqEnable(hw::irq::GROUP1);
  return 1;
}

uint32_t OS_TimeDifference(uint32_t start, uint32_t stop) { return stop - start; }

uint32_t OS_MsTime(void) { return TimeMs; }

void OS_ClearMsTime(void) { TimeMs = 0; }

// Priority as armed. Reading IIDX acknowledges the event it reports.
void TIMG7_IRQHandler(void) {
  if (TIMG7->CPU_INT.IIDX != hw::timg::IIDX_ZERO) return;
  GPIOB->DOUTTGL31_0 = profiling::TIMG7_PB27;
  TimeMs = TimeMs + 1;
  PeriodicTask1();
}

// Priority as armed.
void TIMG8_IRQHandler(void) {
  if (TIMG8->CPU_INT.IIDX != hw::timg::IIDX_ZERO) return;
  GPIOB->DOUTTGL31_0 = profiling::TIMG8_PB26;
  PeriodicTask2();
}

// Priority as armed by OS_AddS2Task. The button is not debounced: every
// falling edge, bounces included, runs the task once.
void GROUP1_IRQHandler(void) {
  if ((GPIOB->CPU_INT.RIS & PB21) == 0) return;
  GPIOB->CPU_INT.ICLR = PB21;
  S2Task();
}
