/*
 * Measures cycles with SysTick, reads simulated time through semihosting, logs interrupt events
 * and quiets the board's interrupts. startCycleCounter must run before cyclesOf, which only reads
 * the counter. EventLog::record advances count from an interrupt, and waitFor polls it in the
 * thread. bootBoard and waitFor return with interrupts disabled.
 */
#include "BspTest.h"

#include "Clock.h"
#include "Semihost.h"
#include "Timer.h"
#include "drivers/LaunchPad.h"
#include "kernel/OS.h"
#include "mspm0g3507.h"

namespace bsp {

namespace {
constexpr uint32_t SYS_ELAPSED = 0x30;
constexpr uint64_t NS_PER_MS = 1000000;
}  // namespace

void startCycleCounter() {
  SysTick->CTRL = 0;
  SysTick->LOAD = hw::systick::RELOAD_MAX;
  SysTick->VAL = 0;
  SysTick->CTRL = hw::systick::CTRL_ENABLE | hw::systick::CTRL_CLKSOURCE_CORE;
}

// The counter's period is 2^24 cycles, so the difference modulo 2^24 is right
// across a reload as well.
[[gnu::noinline]] uint32_t cyclesOf(void (*fn)(uint32_t), uint32_t argument) {
  // The volatile copy hides which function is called, so the call cannot be inlined. It is loaded
  // before the first reading to stay out of the result.
  void (*volatile call)(uint32_t) = fn;
  void (*const target)(uint32_t) = call;
  const uint32_t before = SysTick->VAL;
  target(argument);
  const uint32_t after = SysTick->VAL;
  // SysTick counts down: from 5 through the reload to 0xFFFFFB is 10 cycles.
  return (before - after) & hw::systick::RELOAD_MAX;
}

extern "C" [[gnu::naked]] void emptyCall(uint32_t) { __asm volatile("bx lr"); }

uint64_t elapsedNs() {
  uint32_t ticks[2] = {0, 0};
  boardtest::semihost::call(SYS_ELAPSED, ticks);
  return (static_cast<uint64_t>(ticks[1]) << 32) | ticks[0];
}

void waitUntilMs(uint32_t ms) {
  while (elapsedNs() < ms * NS_PER_MS) {
  }
}

void EventLog::clear() { count = 0; }

void EventLog::record(uint32_t extra) {
  const uint32_t now = OS_Time();
  const uint32_t n = count;
  if (n < CAPACITY) {
    time[n] = now;
    value[n] = extra;
  }
  // Written last, so a waiter that sees the new count finds its entry stored.
  count = n + 1;
}

void EventLog::waitFor(uint32_t events) {
  hw::enableInterrupts();
  while (count < events) __asm volatile("wfi");
  hw::disableInterrupts();
}

void bootBoard() {
  hw::disableInterrupts();
  static bool clockRunning = false;
  if (!clockRunning) Clock_Init80MHz(0);
  clockRunning = true;
  LaunchPad_Init();
  TimerG12_Init();
  quietInterrupts();
}

void quietInterrupts() {
  hw::disableInterrupts();
  // The timers are reset before the requests are cleared, as a running one could raise them again.
  // TIMG12 is only masked and keeps counting.
  TIMG7->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  TIMG8->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  const unsigned irqs[] = {hw::irq::GROUP1, hw::irq::TIMG8, hw::irq::TIMG7, hw::irq::TIMG12};
  for (unsigned irq : irqs) {
    hw::irqDisable(irq);
    hw::irqClearPending(irq);
  }
}

}  // namespace bsp
