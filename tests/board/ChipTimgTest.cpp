// TIMG7/8/12 against the vendor's counting rules: CTR from simulated time,
// zero events LOAD ticks after enable and then every LOAD + 1 ticks, the
// prescaler and divider, one-shot runs, counter width, the clock gate and the
// interrupt line. MCLK is 32 MHz (31.25 ns) throughout. A run stops at the
// first instruction boundary at or after its limit, so counter reads allow for
// the spin loop's two-cycle step.
#include "ChipFixture.h"

namespace chiptest {
namespace {

constexpr uint32_t kTimg7 = 0x4086A000u, kTimg8 = 0x40090000u, kTimg12 = 0x40870000u;
constexpr uint32_t kClkdiv = 0x1000, kClksel = 0x1008, kIidx = 0x1020, kImask = 0x1028, kRis = 0x1030, kIclr = 0x1048,
                   kCclkctl = 0x1108, kCps = 0x110C, kCtr = 0x1800, kCtrctl = 0x1804, kLoad = 0x1808;
constexpr Picos kCycle32MHz = 31'250;

class TimgTest : public ChipTest {
 protected:
  // The arming order of the firmware's timer drivers; returns the enable time.
  Picos arm(uint32_t base, uint32_t load, uint32_t cps, uint32_t clkdiv = 0, uint32_t ctrctl = 0x2) {
    power_up(base);
    wr(base + kClksel, 0x8);
    wr(base + kClkdiv, clkdiv);
    wr(base + kCps, cps);
    wr(base + kLoad, load);
    wr(base + kCtrctl, ctrctl);
    wr(base + kCclkctl, 1);
    Picos enabled = m.now();
    wr(base + kCtrctl, ctrctl | 1);
    return enabled;
  }

  // Whether (RIS & mask) is set one picosecond before `t` and one after.
  std::pair<bool, bool> flag_around(uint32_t base, uint32_t mask, Picos t) {
    std::pair<bool, bool> seen;
    m.schedule_at(t - 1, [&] { seen.first = peek(base + kRis) & mask; });
    m.schedule_at(t + 1, [&] { seen.second = peek(base + kRis) & mask; });
    run_until(t + kCycle32MHz);
    return seen;
  }
};

TEST_F(TimgTest, CounterValueFollowsSimulatedTime) {
  Picos t0 = arm(kTimg7, 999, 31);  // 1 us ticks
  const std::pair<unsigned, uint32_t> kCases[] = {{0, 999},    {1, 998},    {998, 1},  {999, 0},
                                                  {1000, 999}, {1001, 998}, {1999, 0}, {2000, 999}};
  for (auto [us, expected] : kCases) {
    run_until(t0 + us * kUs + kUs / 2);
    EXPECT_EQ(peek(kTimg7 + kCtr), expected) << us << " us after enable";
  }
}

struct PeriodCase {
  const char* name;
  uint32_t load, cps, clkdiv;
};

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class TimgPeriodTest : public TimgTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimgPeriodTest, FirstZeroAfterLoadTicksThenEveryLoadPlusOne) {
  const PeriodCase& c = GetParam();
  Picos tick = kCycle32MHz * (c.cps + 1) * (c.clkdiv + 1);
  Picos t0 = arm(kTimg7, c.load, c.cps, c.clkdiv);
  Picos first = t0 + c.load * tick;
  EXPECT_EQ(flag_around(kTimg7, 1, first), std::make_pair(false, true));
  run_until(first + tick / 2);
  wr(kTimg7 + kIclr, 1);
  EXPECT_EQ(flag_around(kTimg7, 1, first + (c.load + 1) * tick), std::make_pair(false, true));
  EXPECT_EQ(flag_around(kTimg7, 2, first + (c.load + 2) * tick).second, true) << "reload a tick after zero";
}

INSTANTIATE_TEST_SUITE_P(Settings, TimgPeriodTest,
                         ::testing::Values(PeriodCase{"no_prescale", 9, 0, 0}, PeriodCase{"microseconds", 999, 31, 0},
                                           PeriodCase{"divider_and_prescaler", 99, 3, 1},
                                           PeriodCase{"divide_by_eight", 4, 0, 7}, PeriodCase{"load_one", 1, 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimgTest, OneShotStopsAtZero) {
  Picos t0 = arm(kTimg8, 49, 31, 0, 0x0);  // REPEAT = 0
  EXPECT_EQ(flag_around(kTimg8, 1, t0 + 49 * kUs), std::make_pair(false, true));
  EXPECT_EQ(rd(kTimg8 + kCtrctl) & 1, 0u) << "EN cleared by hardware";
  run_for(200 * kUs);
  EXPECT_EQ(rd(kTimg8 + kCtr), 0u);
  EXPECT_EQ(rd(kTimg8 + kRis), 1u) << "no reload after a one-shot zero";
}

TEST_F(TimgTest, IidxReadClearsTheZeroEventAndTheNextOneRaisesTheLineAgain) {
  arm(kTimg7, 99, 31);
  wr(kTimg7 + kImask, 1);
  run_for(99 * kUs + kUs / 2);
  EXPECT_TRUE(irq_line(kIrqTimg7));
  EXPECT_EQ(rd(kTimg7 + kIidx), 1u);
  EXPECT_FALSE(irq_line(kIrqTimg7));
  run_for(99 * kUs);
  EXPECT_FALSE(irq_line(kIrqTimg7));
  run_for(kUs);
  EXPECT_TRUE(irq_line(kIrqTimg7));
  EXPECT_EQ(rd(kTimg7 + kRis), 3u) << "the load event is raw only";
}

TEST_F(TimgTest, SixteenBitTimersDropTheHighHalf) {
  power_up(kTimg7);
  wr(kTimg7 + kLoad, 0x12345u);
  EXPECT_EQ(rd(kTimg7 + kLoad), 0x2345u);
  wr(kTimg7 + kCtr, 0xABCDEu);
  EXPECT_EQ(rd(kTimg7 + kCtr), 0xBCDEu);
}

TEST_F(TimgTest, Timg12CountsEveryClockAndHasNoPrescaler) {
  Picos t0 = arm(kTimg12, 0xFFFFFFFFu, 79);  // the CPS write hits nothing
  EXPECT_EQ(rd(kTimg12 + kCps), 0u);
  run_until(t0 + 10 * kUs);
  uint64_t cycles = (m.now() - t0) / kCycle32MHz;
  ASSERT_GE(cycles, 320u);
  ASSERT_LE(cycles, 322u);
  EXPECT_EQ(peek(kTimg12 + kCtr), 0xFFFFFFFFu - cycles);
}

TEST_F(TimgTest, ClockGateFreezesTheCounter) {
  Picos t0 = arm(kTimg7, 999, 31);
  run_until(t0 + 100 * kUs + kUs / 2);
  wr(kTimg7 + kCclkctl, 0);
  uint32_t frozen = rd(kTimg7 + kCtr);
  EXPECT_EQ(frozen, 899u);
  run_for(500 * kUs);
  EXPECT_EQ(rd(kTimg7 + kCtr), frozen);
  Picos resumed = m.now();
  wr(kTimg7 + kCclkctl, 1);
  run_until(resumed + 10 * kUs + kUs / 4);
  EXPECT_EQ(peek(kTimg7 + kCtr), frozen - 10);
}

TEST_F(TimgTest, StartingInAnUnmodelledModeStopsTheRun) {
  power_up(kTimg7);
  wr(kTimg7 + kClksel, 0x8);
  wr(kTimg7 + kCclkctl, 1);
  StopInfo stop = try_wr(kTimg7 + kCtrctl, 0xFF81u);  // reset value | EN: CAC = 7
  EXPECT_EQ(stop.reason, Stop::Unmapped);
  EXPECT_NE(stop.message.find("CAC"), std::string::npos) << stop.message;
  EXPECT_EQ(try_wr(kTimg7 + kCtrctl, 0x23u).reason, Stop::Unmapped) << "up counting";
}

}  // namespace
}  // namespace chiptest
