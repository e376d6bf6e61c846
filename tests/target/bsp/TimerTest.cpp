// TIMG7, TIMG8 and TIMG12 as the kernel arms them: registers, NVIC words and
// the intervals between interrupts in bus cycles.
#include "BoardTest.h"
#include "BspTest.h"
#include "Clock.h"
#include "Timer.h"
#include "kernel/OS.h"
#include "kernel/OSPeriodic.h"
#include "mspm0g3507.h"

namespace {

bsp::EventLog log7, log8;
void recordTimg7() { log7.record(0); }
void recordTimg8() { log8.record(0); }

// The handlers under test call these slots; the tests install the recorders
// directly, without the kernel's slot rules.
void installRecorders() {
  resetPeriodicTasks();
  PeriodicTask1 = recordTimg7;
  PeriodicTask2 = recordTimg8;
  log7.clear();
  log8.clear();
}

}  // namespace

BOARD_TEST(timerg12_counts_down_once_per_bus_cycle) {
  bsp::bootBoard();
  bsp::startCycleCounter();
  const uint32_t first = TIMG12->COUNTERREGS.CTR;
  const uint32_t second = TIMG12->COUNTERREGS.CTR;
  CHECK(second < first);

  // The same span seen by SysTick and by the time base; the reads of the two
  // counters are a few instructions apart.
  const uint32_t ticksBefore = SysTick->VAL;
  const uint32_t timeBefore = OS_Time();
  Clock_Delay(10000);
  const uint32_t ticksAfter = SysTick->VAL;
  const uint32_t timeAfter = OS_Time();
  const uint32_t bySysTick = (ticksBefore - ticksAfter) & hw::systick::RELOAD_MAX;
  const uint32_t byTimeBase = OS_TimeDifference(timeBefore, timeAfter);
  CHECK(bySysTick >= 10000 && bySysTick < 10100);
  CHECK(byTimeBase + 4 >= bySysTick && byTimeBase <= bySysTick + 4);
}

BOARD_TEST(timerg7_arm_programs_timer_and_its_nvic_byte) {
  bsp::bootBoard();
  NVIC->IP[5] = 0x80C040C0u;  // IRQ 20 (byte 0) at level 3, the others marked
  TimerG7_IntArm(1000, 80, 0);
  CHECK_EQ(TIMG7->COUNTERREGS.LOAD, 999u);
  CHECK_EQ(TIMG7->COMMONREGS.CPS, 79u);
  CHECK_EQ(TIMG7->COUNTERREGS.CTRCTL & 0x3Fu, 0x3u);  // counting down, repeating
  CHECK_EQ(NVIC->IP[5], 0x80C04000u);
  CHECK_EQ(NVIC->ISER[0] & (1u << hw::irq::TIMG7), 1u << hw::irq::TIMG7);
}

// Every zero event after the first comes period x prescale bus cycles later.
BOARD_TEST(timerg7_interrupts_every_period_times_prescale_cycles) {
  struct Case {
    uint16_t period;
    uint32_t prescale, cycles;
  };
  const Case cases[] = {{1000, 80, 80000}, {10, 80, 800}, {250, 1, 250}, {3, 256, 768}};
  for (const Case& c : cases) {
    bsp::bootBoard();
    installRecorders();
    TimerG7_IntArm(c.period, c.prescale, 0);
    log7.waitFor(4);
    bsp::quietInterrupts();
    for (uint32_t i = 2; i < 4; i++) CHECK_EQ(log7.interval(i), c.cycles);
  }
}

// TIMG8 counts ULPCLK, 40 MHz: 1000 x 40 of its cycles are 80000 bus cycles.
BOARD_TEST(timerg8_arm_counts_the_40mhz_clock) {
  bsp::bootBoard();
  installRecorders();
  NVIC->IP[0] = 0x40C08000u;  // IRQ 2 (byte 2) at level 3, the others marked
  TimerG8_IntArm(1000, 40, 1);
  CHECK_EQ(TIMG8->COUNTERREGS.LOAD, 999u);
  CHECK_EQ(TIMG8->COMMONREGS.CPS, 39u);
  CHECK_EQ(NVIC->IP[0], 0x40408000u);
  log8.waitFor(4);
  bsp::quietInterrupts();
  for (uint32_t i = 2; i < 4; i++) CHECK_EQ(log8.interval(i), 80000u);
}

// Arming again starts over: the new period replaces the old one.
BOARD_TEST(rearming_replaces_the_period) {
  bsp::bootBoard();
  installRecorders();
  TimerG7_IntArm(100, 80, 0);
  log7.waitFor(2);
  TimerG7_IntArm(20, 80, 0);
  log7.clear();
  log7.waitFor(3);
  bsp::quietInterrupts();
  CHECK_EQ(log7.interval(2), 1600u);
}
