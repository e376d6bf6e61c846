// The clock tree: SYSCTL's reset status, the PLL's lock time, the switch of
// MCLK to the PLL's 80 MHz (the core follows it, ULPCLK is halved), settings
// the PLL refuses while running, and timers that keep exact periods across a
// clock switch.
#include "chip_fixture.h"

namespace chiptest {
namespace {

constexpr uint32_t kSysctl = 0x400AF000u;
constexpr uint32_t kSysosccfg = kSysctl + 0x1100, kMclkcfg = kSysctl + 0x1104, kHsclken = kSysctl + 0x1108,
                   kHsclkcfg = kSysctl + 0x110C, kPllcfg0 = kSysctl + 0x1120, kPllcfg1 = kSysctl + 0x1124,
                   kParam0 = kSysctl + 0x1128, kClkstatus = kSysctl + 0x1204;
constexpr uint32_t kHsclkMux = 1u << 4, kPllGood = 1u << 9, kLfoscGood = 1u << 11, kHsclksOff = 1u << 12,
                   kHfclkOff = 1u << 13, kPllOff = 1u << 14, kHsclkGood = 1u << 21;
// A request bit in kMclkcfg, unlike the masks above, which are read from kClkstatus.
constexpr uint32_t kUseHsclk = 1u << 16;

class SysctlTest : public ChipTest {
 protected:
  // The firmware's PLL set-up for 80 MHz from SYSOSC; returns when SYSPLLEN was set.
  Picos start_pll(uint32_t starttime_us) {
    // The divider and PARAM0 writes come before the enable because a running PLL ignores new
    // settings. SYSOSC's 32 MHz / 2 x 10 gives the 160 MHz VCO.
    wr(kPllcfg1, 0x00000901);  // PDIV /2, QDIV x10: VCO 160 MHz
    wr(kParam0, starttime_us);
    wr(kPllcfg0, 0x00031062);  // CLK2X = 80 MHz feeds MCLK
    Picos started = m.now();
    wr(kHsclken, 1u << 8);
    return started;
  }
  // Samples the status 1 ps either side of t, which must still lie ahead. With several bits in
  // mask, one set bit counts as seen, so an expected false means all of them are clear.
  bool status_around(uint32_t mask, Picos t, bool before, bool after) {
    bool seen_before = false, seen_after = false;
    m.schedule_at(t - 1, [&] { seen_before = peek(kClkstatus) & mask; });
    m.schedule_at(t + 1, [&] { seen_after = peek(kClkstatus) & mask; });
    // The callbacks write to this function's locals, so the run has to pass both samples before
    // returning.
    run_until(t + kUs);
    return seen_before == before && seen_after == after;
  }
};

TEST_F(SysctlTest, ResetStateRunsFromSysoscWithThePllOff) {
  EXPECT_EQ(peek(kClkstatus), kHsclksOff | kHfclkOff | kPllOff) << "LFOSC not yet good at power-on";
  EXPECT_EQ(peek(kMclkcfg), 0x210u);
  EXPECT_EQ(peek(kSysosccfg), 0x20000u);
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u);
  EXPECT_EQ(chip.clocks().ulpclk_hz(), 32'000'000u);
  // Stops 100 ns short so the flag is seen clear just before the start-up time and set at it.
  run_until(Sysctl::kLfoscStartup - 100 * kNs);
  EXPECT_FALSE(rd(kClkstatus) & kLfoscGood);
  run_until(Sysctl::kLfoscStartup);
  EXPECT_TRUE(rd(kClkstatus) & kLfoscGood);
}

// One PARAM0 start time and the lock time it must give; a start time of 0 selects the default.
struct LockCase {
  const char* name;
  uint32_t starttime_us;
  Picos lock_time;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class PllLockTest : public SysctlTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PllLockTest, GoodAfterTheStartTime) {
  Picos started = start_pll(GetParam().starttime_us);
  EXPECT_EQ(rd(kClkstatus) & (kPllOff | kPllGood | kHsclksOff), 0u) << "starting: neither off nor good";
  EXPECT_TRUE(status_around(kPllGood | kHsclkGood, started + GetParam().lock_time, false, true));
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u) << "MCLK stays on SYSOSC until USEHSCLK";
}

INSTANTIATE_TEST_SUITE_P(StartTimes, PllLockTest,
                         ::testing::Values(LockCase{"from_param0", 30, 30 * kUs},
                                           LockCase{"default", 0, Sysctl::kDefaultPllStartTime}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysctlTest, MclkSwitchesToThePllAndTheCoreFollows) {
  start_pll(30);
  run_for(40 * kUs);
  wr(kHsclkcfg, 0);
  // The read-modify-write keeps the reset dividers. The 40 us run has already outlasted the 30 us
  // lock, so the switch shows at once.
  wr(kMclkcfg, rd(kMclkcfg) | kUseHsclk);
  EXPECT_TRUE(rd(kClkstatus) & kHsclkMux);
  EXPECT_EQ(m.core_clock_hz(), 80'000'000u);
  EXPECT_EQ(chip.clocks().ulpclk_hz(), 40'000'000u) << "UDIV = 1 from reset";
  Picos before = m.now();
  // 800 cycles of 12.5 ns at 80 MHz take 10 us; at 32 MHz they would take 25 us.
  m.run_cycles(800);
  EXPECT_EQ(m.now() - before, 10 * kUs);
}

TEST_F(SysctlTest, RequestedSwitchWaitsForTheLock) {
  // The request is made while the PLL is still off and stays pending, so the mux moves only at the
  // 25 us lock.
  wr(kMclkcfg, 0x210 | kUseHsclk);
  Picos started = start_pll(25);
  EXPECT_TRUE(status_around(kHsclkMux, started + 25 * kUs, false, true));
  EXPECT_EQ(m.core_clock_hz(), 80'000'000u);
}

TEST_F(SysctlTest, PllSettingsAreLockedWhileItRunsAndStoppingItFallsBack) {
  start_pll(10);
  run_for(20 * kUs);
  wr(kMclkcfg, 0x210 | kUseHsclk);
  wr(kPllcfg1, 0x00000401);
  EXPECT_EQ(rd(kPllcfg1), 0x901u);
  wr(kHsclken, 0);
  // Only the off flag may remain: MCLK has left the PLL although USEHSCLK is still set.
  EXPECT_EQ(rd(kClkstatus) & (kPllOff | kPllGood | kHsclkMux), kPllOff);
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u);
}

TEST_F(SysctlTest, SysoscSettingsSetTheClockWhileMclkRunsFromIt) {
  wr(kMclkcfg, 0x211);  // MDIV = 1
  EXPECT_EQ(m.core_clock_hz(), 16'000'000u);
  // Removes the divide by two first, so that the next check sees SYSOSC's 4 MHz undivided.
  wr(kMclkcfg, 0x210);
  wr(kSysosccfg, 0x20001);  // 4 MHz
  EXPECT_EQ(m.core_clock_hz(), 4'000'000u);
  EXPECT_EQ(rd(kClkstatus) & 3, 1u);
}

TEST_F(SysctlTest, APllOutsideItsRangeStopsTheRun) {
  // 32 MHz / 2 x 2 gives this VCO. The setting is accepted here and refused only at the enable,
  // which ends the run with a message.
  wr(kPllcfg1, 0x00000101);  // VCO 32 MHz
  wr(kPllcfg0, 0x00031062);
  StopInfo stop = try_wr(kHsclken, 1u << 8);
  EXPECT_EQ(stop.reason, Stop::Unmapped);
  EXPECT_NE(stop.message.find("VCO"), std::string::npos) << stop.message;
}

// TIMG7 counts MCLK and TIMG8 ULPCLK, one count per clock (no prescale).
TEST_F(SysctlTest, RunningTimersKeepTheirPeriodAcrossTheSwitch) {
  constexpr uint32_t kTimg7 = 0x4086A000u, kTimg8 = 0x40090000u;
  start_pll(10);
  run_for(20 * kUs);
  std::vector<Picos> enabled;
  for (uint32_t t : {kTimg7, kTimg8}) {
    power_up(t);
    wr(t + 0x1008, 0x8);
    wr(t + 0x1808, 999);
    wr(t + 0x1804, 0x2);
    wr(t + 0x1108, 1);
    // Taken just before the write that starts the count, as the origin for counting elapsed ticks.
    enabled.push_back(m.now());
    wr(t + 0x1804, 0x3);
  }
  run_for(10 * kUs);
  Picos switched = m.now();
  wr(kMclkcfg, 0x210 | kUseHsclk);

  const Picos old_tick = 31'250, new_tick[2] = {12'500, 25'000};
  const uint32_t timers[2] = {kTimg7, kTimg8};
  // TIMG7 must go first: its faster clock reaches zero sooner, and each pass runs 1 us beyond its
  // timer's zero.
  for (int i = 0; i < 2; ++i) {
    uint64_t done = (switched - enabled[i]) / old_tick;  // exact: both on 32 MHz edges
    // Counts already done keep their old length and the rest take the new one. With 320 done, 679
    // remain: 8.4875 us for TIMG7, 16.975 us for TIMG8.
    Picos zero = switched + (999 - done) * new_tick[i];
    // Both start at the failing value, so a callback that never ran would fail the test.
    bool before = true, after = false;
    m.schedule_at(zero - 1, [&, i] { before = peek(timers[i] + 0x1030) & 1; });
    m.schedule_at(zero + 1, [&, i] { after = peek(timers[i] + 0x1030) & 1; });
    run_until(zero + kUs);
    EXPECT_FALSE(before) << "timer " << i;
    EXPECT_TRUE(after) << "timer " << i;
  }
}

}  // namespace
}  // namespace chiptest
