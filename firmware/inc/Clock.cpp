// The PLL start-up sequence and the delays. The sequence polls CLKSTATUS
// without a time-out: a PLL that never locks keeps the program here.
#include "Clock.h"

#include "mspm0g3507.h"

volatile uint32_t BusFreq = 32000000;

namespace {

constexpr uint32_t PLL_BUS_FREQ = 80000000;

// Pin and clock-output set-up.
constexpr unsigned PINCM_PA5 = hw::pincmIndex(10);
constexpr unsigned PINCM_PA6 = hw::pincmIndex(11);
constexpr unsigned PINCM_PA14 = hw::pincmIndex(36);
constexpr uint32_t PA14_CLOCK_OUT = hw::pincm::HIGH_DRIVE | hw::pincm::CONNECT | 6u;  // 0x00100086
constexpr uint32_t PA14 = 1u << 14;

// SYSCTL fields written by the sequence.
constexpr uint32_t SYSOSC_FREQ_MASK = 0x3u;
constexpr uint32_t PLL_REF_IS_HFCLK = 1u << 0;
constexpr uint32_t PDIV_MASK = 0x3u, PDIV_BY_2 = 0x1u;
constexpr uint32_t QDIV_MASK = 0x7F00u, QDIV_TIMES_10 = 0x900u;
// Reference SYSOSC, MCLK from CLK2X, CLK1 and CLK2X on; CLK1 = VCO / 4,
// CLK2X = 2 x VCO / 4.
constexpr uint32_t PLL_OUTPUTS = 0x00031062u;
constexpr uint32_t SYSPLLEN = 1u << 8;
constexpr uint32_t HSCLK_FROM_PLL = 0;
constexpr uint32_t MDIV_MASK = 0xFu;
constexpr uint32_t UDIV_MASK = 0x30u, UDIV_BY_2 = 0x10u;
constexpr uint32_t USEHSCLK = 1u << 16, USELFCLK = 1u << 20;
constexpr uint32_t FLASHWAIT_MASK = 0xF00u, FLASHWAIT_2 = 0x200u;
constexpr uint32_t EXCLK_FIELDS = 0xF7u, EXCLK_PLL_CLK1 = 0x5u;  // bit 3 kept
constexpr uint32_t EXCLKEN = 1u << 0;
constexpr uint32_t ALL_CLOCKS_GOOD =
    hw::clkstatus::SYSPLLGOOD | hw::clkstatus::LFOSCGOOD | hw::clkstatus::HSCLKGOOD;

// Start-up: spins until every bit of `bits` reads 1 in CLKSTATUS.
void waitForClockStatus(uint32_t bits) {
  while ((SYSCTL->SOCLOCK.CLKSTATUS & bits) != bits) {
  }
}

void routeClockToPA14() {
  IOMUX->SECCFG.PINCM[PINCM_PA14] = PA14_CLOCK_OUT;
  GPIOA->DOESET31_0 = PA14;
}

// PLL: 32 MHz / 2 x 10 = 160 MHz VCO; CLK2X 80 MHz for MCLK, CLK1 40 MHz.
void startPll() {
  auto& clk = SYSCTL->SOCLOCK;
  clk.SYSOSCCFG &= ~SYSOSC_FREQ_MASK;
  waitForClockStatus(hw::clkstatus::SYSPLLOFF);
  clk.SYSPLLCFG0 &= ~PLL_REF_IS_HFCLK;
  clk.SYSPLLCFG1 = (clk.SYSPLLCFG1 & ~PDIV_MASK) | PDIV_BY_2;
  clk.SYSPLLPARAM0 = FACTORYREGION->PLLSTARTUP0_16_32MHZ;
  clk.SYSPLLPARAM1 = FACTORYREGION->PLLSTARTUP1_16_32MHZ;
  clk.SYSPLLCFG1 = (clk.SYSPLLCFG1 & ~QDIV_MASK) | QDIV_TIMES_10;
  clk.SYSPLLCFG0 = PLL_OUTPUTS;
  clk.HSCLKEN |= SYSPLLEN;
  waitForClockStatus(hw::clkstatus::SYSPLLGOOD);
}

// MCLK onto the PLL's high-speed clock, ULPCLK = MCLK / 2.
void switchMainClock() {
  auto& clk = SYSCTL->SOCLOCK;
  clk.HSCLKCFG = HSCLK_FROM_PLL;
  waitForClockStatus(hw::clkstatus::HSCLKGOOD);
  clk.MCLKCFG |= USEHSCLK;
  waitForClockStatus(hw::clkstatus::HSCLKMUX);
  clk.MCLKCFG &= ~MDIV_MASK;
  clk.MCLKCFG = (clk.MCLKCFG & ~UDIV_MASK) | UDIV_BY_2;
  clk.MCLKCFG = (clk.MCLKCFG | USEHSCLK) & ~USELFCLK;
  clk.MCLKCFG = (clk.MCLKCFG & ~FLASHWAIT_MASK) | FLASHWAIT_2;
}

void startClockOutput() {
  auto& clk = SYSCTL->SOCLOCK;
  clk.GENCLKCFG = (clk.GENCLKCFG & ~EXCLK_FIELDS) | EXCLK_PLL_CLK1;
  clk.GENCLKEN |= EXCLKEN;
}

}  // namespace

void Clock_Init80MHz(int enablePA14) {
  if (enablePA14) routeClockToPA14();
  IOMUX->SECCFG.PINCM[PINCM_PA5] = 0;
  IOMUX->SECCFG.PINCM[PINCM_PA6] = 0;
  startPll();
  switchMainClock();
  startClockOutput();
  SYSCTL->SOCLOCK.BORTHRESHOLD = 0;
  SCB->SCR &= ~hw::scb::SCR_SLEEPDEEP;
  SCB->SCR &= ~hw::scb::SCR_SLEEPONEXIT;
  waitForClockStatus(ALL_CLOCKS_GOOD);
  BusFreq = PLL_BUS_FREQ;
}

uint32_t Clock_Freq(void) { return BusFreq; }

// Subtract 2, then 4 cycles per pass (SUBS 1, NOP 1, taken BHS 2) until the
// subtraction borrows. Naked, so that no compiler can alter the sequence.
[[gnu::naked]] void Clock_Delay(uint32_t) {
  __asm volatile(
      "   .syntax unified \n"
      "   subs r0, #2   \n"
      "1: subs r0, #4   \n"
      "   nop           \n"
      "   bhs  1b       \n"
      "   bx   lr       \n"
      "   .syntax divided \n");
}

void Clock_Delay1ms(uint32_t ms) {
  const uint32_t cyclesPerMs = BusFreq / 1000;
  for (; ms != 0; ms--) Clock_Delay(cyclesPerMs);
}
