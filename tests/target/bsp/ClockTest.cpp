// The bus clock before and after Clock_Init80MHz, measured against simulated
// time, and the exact cost of the busy-wait loops. The tests run in order:
// the first ones see the reset clock.
#include "BoardTest.h"
#include "BspTest.h"
#include "Clock.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t PINCM_PA5 = hw::pincmIndex(10), PINCM_PA6 = hw::pincmIndex(11);
constexpr uint32_t PINCM_PA14 = hw::pincmIndex(36);

// Bus cycles per second: two delays of different length, each bracketed by
// simulated-time reads; the difference cancels the overhead of the reads up
// to the few cycles in which the compiled brackets differ, about 1 ppm here.
uint64_t measuredBusHz() {
  bsp::startCycleCounter();
  const uint64_t t0 = bsp::elapsedNs();
  const uint32_t shortCycles = bsp::cyclesOf(Clock_Delay, 1000);
  const uint64_t t1 = bsp::elapsedNs();
  const uint32_t longCycles = bsp::cyclesOf(Clock_Delay, 4001000);
  const uint64_t t2 = bsp::elapsedNs();
  const uint64_t extraNs = (t2 - t1) - (t1 - t0);
  return (static_cast<uint64_t>(longCycles - shortCycles) * 1000000000ull + extraNs / 2) / extraNs;
}

// To the kilohertz: the simulated time is read in whole nanoseconds.
uint32_t measuredBusKHz() { return static_cast<uint32_t>((measuredBusHz() + 500) / 1000); }

// Bus cycles that each further millisecond of Clock_Delay1ms adds.
uint32_t cyclesPerMs() {
  bsp::startCycleCounter();
  return bsp::cyclesOf(Clock_Delay1ms, 3) - bsp::cyclesOf(Clock_Delay1ms, 2);
}

// Measured against emptyCall, which costs exactly the same call and return.
uint32_t delayLoopCycles(uint32_t cycles) {
  bsp::startCycleCounter();
  return bsp::cyclesOf(Clock_Delay, cycles) - bsp::cyclesOf(bsp::emptyCall, cycles);
}

}  // namespace

BOARD_TEST(reset_clock_is_32mhz) {
  CHECK_EQ(Clock_Freq(), 32000000u);
  CHECK_EQ(measuredBusKHz(), 32000u);
  const uint32_t perMs = cyclesPerMs();
  CHECK(perMs >= 32000 && perMs <= 32016);
}

BOARD_TEST(clock_init_runs_the_bus_from_the_pll_at_80mhz) {
  // Markers that show which pin controls the start-up writes and which it leaves.
  IOMUX->SECCFG.PINCM[PINCM_PA5] = hw::pincm::GPIO;
  IOMUX->SECCFG.PINCM[PINCM_PA6] = hw::pincm::GPIO;
  IOMUX->SECCFG.PINCM[PINCM_PA14] = hw::pincm::GPIO;

  Clock_Init80MHz(0);

  CHECK_EQ(BusFreq, 80000000u);
  CHECK_EQ(Clock_Freq(), 80000000u);
  CHECK_EQ(measuredBusKHz(), 80000u);
  const uint32_t perMs = cyclesPerMs();
  CHECK(perMs >= 80000 && perMs <= 80016);

  CHECK_EQ(IOMUX->SECCFG.PINCM[PINCM_PA5], 0u);
  CHECK_EQ(IOMUX->SECCFG.PINCM[PINCM_PA6], 0u);
  CHECK_EQ(IOMUX->SECCFG.PINCM[PINCM_PA14], hw::pincm::GPIO);    // enablePA14 = 0
  CHECK_EQ(SYSCTL->SOCLOCK.GENCLKCFG & 0xF7u, 0x5u);             // output generator on PLL CLK1
  CHECK_EQ(SYSCTL->SOCLOCK.GENCLKEN & 1u, 1u);                   // and running all the same
  CHECK_EQ(SYSCTL->SOCLOCK.MCLKCFG & 0x00110F3Fu, 0x00010210u);  // HSCLK, UDIV /2, 2 wait states
}

BOARD_TEST(clock_delay_runs_whole_four_cycle_iterations) {
  struct Case {
    uint32_t cycles, iterations;
  };
  const Case cases[] = {{2, 1}, {3, 1}, {5, 1}, {6, 2}, {9, 2}, {10, 3}, {24, 6}, {1001, 250}};
  for (const Case& c : cases) CHECK_EQ(delayLoopCycles(c.cycles), 4 * c.iterations);
}

BOARD_TEST(clock_delay_1ms_of_zero_only_divides) {
  bsp::startCycleCounter();
  const uint32_t none = bsp::cyclesOf(Clock_Delay1ms, 0);
  const uint32_t one = bsp::cyclesOf(Clock_Delay1ms, 1);
  CHECK(none < 200);
  CHECK(one - none >= 80000 && one - none <= 80016);
}
