// Arming sequences of TIMG7, TIMG8 and TIMG12. Arming again starts from a
// peripheral reset, so it replaces whatever the timer did before.
#include "Timer.h"

#include "Clock.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t POWER_UP_CYCLES = 24;
constexpr uint32_t NO_CLOCK_DIVISION = 0;
constexpr uint32_t FULL_32_BIT_RANGE = 0xFFFFFFFFu;

// Reset, power and the power-up wait, before any other access.
void powerUp(hw::TimgRegs& timer) {
  timer.GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  timer.GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  Clock_Delay(POWER_UP_CYCLES);
}

// Counter stopped and loaded, zero-event interrupt enabled, clock on.
void configurePeriodic(hw::TimgRegs& timer, uint16_t period, uint32_t prescale) {
  powerUp(timer);
  timer.CLKSEL = hw::CLKSEL_BUSCLK;
  timer.CLKDIV = NO_CLOCK_DIVISION;
  timer.COMMONREGS.CPS = prescale - 1;
  timer.COUNTERREGS.LOAD = static_cast<uint32_t>(period) - 1;
  timer.COUNTERREGS.CTRCTL = hw::timg::CTRCTL_REPEAT_DOWN;
  timer.CPU_INT.IMASK |= hw::timg::INT_ZERO;
  timer.COMMONREGS.CCLKCTL = hw::timg::CCLKCTL_CLKEN;
}

void armPeriodic(hw::TimgRegs& timer, unsigned irq, uint16_t period, uint32_t prescale, uint32_t priority) {
  configurePeriodic(timer, period, prescale);
  hw::irqEnable(irq);
  hw::irqSetPriority(irq, priority);
  timer.COUNTERREGS.CTRCTL |= hw::timg::CTRCTL_EN;
}

}  // namespace

void TimerG7_IntArm(uint16_t period, uint32_t prescale, uint32_t priority) {
  armPeriodic(*TIMG7, hw::irq::TIMG7, period, prescale, priority);
}

void TimerG8_IntArm(uint16_t period, uint32_t prescale, uint32_t priority) {
  armPeriodic(*TIMG8, hw::irq::TIMG8, period, prescale, priority);
}

// TIMG12 has no prescaler: CPS is not written.
void TimerG12_Init(void) {
  hw::TimgRegs& timer = *TIMG12;
  powerUp(timer);
  timer.CLKSEL = hw::CLKSEL_BUSCLK;
  timer.CLKDIV = NO_CLOCK_DIVISION;
  timer.COUNTERREGS.LOAD = FULL_32_BIT_RANGE;
  timer.COUNTERREGS.CTRCTL = hw::timg::CTRCTL_REPEAT_DOWN;
  timer.COMMONREGS.CCLKCTL = hw::timg::CCLKCTL_CLKEN;
  timer.COUNTERREGS.CTRCTL |= hw::timg::CTRCTL_EN;
}
