// The kernel's periodic-task slots, the millisecond count and the time
// difference: which timer a task lands on, what is refused, and what the
// handlers do on each zero event.
#include "BoardTest.h"
#include "BspTest.h"
#include "kernel/OSPeriodic.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t PB26 = 1u << 26, PB27 = 1u << 27;

bsp::EventLog log1, log2;
void taskA() { log1.record(OS_MsTime()); }
void taskB() { log2.record(GPIOB->DOUT31_0 & PB26); }
void taskC() {}

uint32_t irqEnabled(unsigned irq) { return NVIC->ISER[0] & (1u << irq); }

void freshSlots() {
  bsp::bootBoard();
  resetPeriodicTasks();
  OS_ClearMsTime();
  log1.clear();
  log2.clear();
}

}  // namespace

BOARD_TEST(refused_additions_change_nothing) {
  freshSlots();
  struct Periodic {
    void (*task)();
    uint32_t priority;
  };
  const Periodic periodic[] = {{nullptr, 0}, {taskA, 2}, {taskA, 3}, {taskA, 0x80000000u}};
  for (const Periodic& p : periodic) CHECK_EQ(OS_AddPeriodicThread(p.task, 1000, p.priority), 0);
  struct Button {
    void (*task)();
    uint32_t priority;
  };
  const Button button[] = {{nullptr, 0}, {taskA, 2}, {taskA, 0xFFFFFFFFu}};
  for (const Button& b : button) CHECK_EQ(OS_AddS2Task(b.task, b.priority), 0);

  CHECK(PeriodicTask1 == dummy);
  CHECK(PeriodicTask2 == dummy);
  CHECK(S2Task == dummy);
  CHECK_EQ(irqEnabled(hw::irq::TIMG7) | irqEnabled(hw::irq::TIMG8) | irqEnabled(hw::irq::GROUP1), 0u);
  CHECK_EQ(GPIOB->CPU_INT.IMASK, 0u);
}

BOARD_TEST(first_task_takes_timg7_later_ones_timg8) {
  freshSlots();
  CHECK_EQ(OS_AddPeriodicThread(taskA, 1000, 0), 1);
  CHECK(PeriodicTask1 == taskA);
  CHECK_EQ(TIMG7->COUNTERREGS.LOAD, 999u);
  CHECK_EQ(TIMG7->COMMONREGS.CPS, 79u);
  CHECK_EQ(NVIC->IP[5] & 0xFFu, 0x00u);

  CHECK_EQ(OS_AddPeriodicThread(taskB, 500, 1), 1);
  CHECK(PeriodicTask2 == taskB);
  CHECK_EQ(TIMG8->COUNTERREGS.LOAD, 499u);
  CHECK_EQ(TIMG8->COMMONREGS.CPS, 39u);
  CHECK_EQ(NVIC->IP[0] & 0x00FF0000u, 0x00400000u);

  // A third replaces the second and re-arms TIMG8; slot 1 keeps its task.
  CHECK_EQ(OS_AddPeriodicThread(taskC, 250, 0), 1);
  CHECK(PeriodicTask1 == taskA);
  CHECK(PeriodicTask2 == taskC);
  CHECK_EQ(TIMG8->COUNTERREGS.LOAD, 249u);
  CHECK_EQ(NVIC->IP[0] & 0x00FF0000u, 0x00000000u);
  bsp::quietInterrupts();
}

BOARD_TEST(period_reaches_the_timer_as_16_bits) {
  freshSlots();
  CHECK_EQ(OS_AddPeriodicThread(taskA, 0x10000u + 1000, 0), 1);
  CHECK_EQ(TIMG7->COUNTERREGS.LOAD, 999u);
  bsp::quietInterrupts();
}

// TimeMs counts TIMG7 events: milliseconds at 1000 us, half-milliseconds at 500.
// PB27 toggles once per event.
BOARD_TEST(ms_time_counts_timer_events) {
  struct Case {
    uint32_t period, cycles;
  };
  const Case cases[] = {{1000, 80000}, {500, 40000}};
  for (const Case& c : cases) {
    freshSlots();
    const uint32_t pinBefore = GPIOB->DOUT31_0 & PB27;
    CHECK_EQ(OS_AddPeriodicThread(taskA, c.period, 0), 1);
    log1.waitFor(5);
    const uint32_t pinAfter = GPIOB->DOUT31_0 & PB27;
    bsp::quietInterrupts();
    for (uint32_t i = 0; i < 5; i++) CHECK_EQ(log1.value[i], i + 1);
    for (uint32_t i = 1; i < 5; i++) CHECK_EQ(log1.interval(i), c.cycles);
    CHECK_EQ(OS_MsTime(), 5u);
    CHECK_EQ(pinAfter, pinBefore ^ PB27);  // five toggles
    OS_ClearMsTime();
    CHECK_EQ(OS_MsTime(), 0u);
  }
}

// The second task runs on TIMG8 beside the first; PB26 toggles before it runs,
// and TimeMs counts only TIMG7's events.
BOARD_TEST(second_task_runs_on_timg8) {
  freshSlots();
  CHECK_EQ(OS_AddPeriodicThread(taskA, 1000, 0), 1);
  CHECK_EQ(OS_AddPeriodicThread(taskB, 300, 1), 1);  // never meets a TIMG7 event here
  log1.waitFor(2);
  bsp::quietInterrupts();
  CHECK(log2.count >= 6);
  for (uint32_t i = 1; i < 6; i++) CHECK_EQ(log2.interval(i), 24000u);
  for (uint32_t i = 1; i < 6; i++) CHECK_EQ(log2.value[i] ^ log2.value[i - 1], PB26);
  CHECK_EQ(OS_MsTime(), 2u);
}

// An interrupt request without a zero event (IIDX reads 0) runs nothing.
BOARD_TEST(timer_interrupt_without_zero_event_runs_nothing) {
  freshSlots();
  CHECK_EQ(OS_AddPeriodicThread(taskA, 65535, 0), 1);  // first event 65 ms away
  const uint32_t pin = GPIOB->DOUT31_0 & PB27;
  hw::irqSetPending(hw::irq::TIMG7);
  hw::enableInterrupts();
  __asm volatile("nop\n nop");
  hw::disableInterrupts();
  CHECK_EQ((NVIC->ISPR[0] >> hw::irq::TIMG7) & 1u, 0u);  // the handler did run
  CHECK_EQ(log1.count, 0u);
  CHECK_EQ(OS_MsTime(), 0u);
  CHECK_EQ(GPIOB->DOUT31_0 & PB27, pin);
  bsp::quietInterrupts();
}

BOARD_TEST(time_difference_is_modulo_2_to_the_32) {
  struct Case {
    uint32_t start, stop, difference;
  };
  const Case cases[] = {{0xFFFFFF00u, 0x00000100u, 0x00000200u},
                        {5, 5, 0},
                        {1, 0, 0xFFFFFFFFu},
                        {0x10, 0x80000010u, 0x80000000u}};
  for (const Case& c : cases) CHECK_EQ(OS_TimeDifference(c.start, c.stop), c.difference);
}
