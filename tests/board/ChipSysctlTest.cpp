// The clock tree: SYSCTL's reset status, the PLL's lock time, the switch of
// MCLK to the PLL's 80 MHz (the core follows it, ULPCLK is halved), settings
// the PLL refuses while running, and timers that keep exact periods across a
// clock switch; and the chip's clock rules: flash wait states, ULPCLK's
// limit, SYSOSC disabled, the factory PLL words of the loop input's band.
#include "ChipFixture.h"
#include "core/FactoryWords.h"
#include "core/MemoryMap.h"

namespace chiptest {
namespace {

constexpr uint32_t kSysctl = 0x400AF000u;
constexpr uint32_t kSysosccfg = kSysctl + 0x1100, kMclkcfg = kSysctl + 0x1104, kHsclken = kSysctl + 0x1108,
                   kHsclkcfg = kSysctl + 0x110C, kPllcfg0 = kSysctl + 0x1120, kPllcfg1 = kSysctl + 0x1124,
                   kParam0 = kSysctl + 0x1128, kParam1 = kSysctl + 0x112C, kClkstatus = kSysctl + 0x1204;
constexpr uint32_t kHsclkMux = 1u << 4, kPllGood = 1u << 9, kLfoscGood = 1u << 11, kHsclksOff = 1u << 12,
                   kHfclkOff = 1u << 13, kPllOff = 1u << 14, kHsclkGood = 1u << 21;
constexpr uint32_t kUseHsclk = 1u << 16, kCurMclkSel = 1u << 17;
constexpr unsigned kBand16To32 = 2;

class SysctlTest : public ChipTest {
 protected:
  // The firmware's PLL set-up for 80 MHz from SYSOSC, with a band's factory
  // words and a start time of its own; returns when SYSPLLEN was set.
  Picos start_pll(uint32_t starttime_us, unsigned band = kBand16To32, uint32_t pllcfg1 = 0x00000901) {
    wr(kPllcfg1, pllcfg1);  // by default PDIV /2, QDIV x10: VCO 160 MHz
    wr(kParam0, (kPllStartup[band].param0 & ~0x3Fu) | starttime_us);
    wr(kParam1, kPllStartup[band].param1);
    wr(kPllcfg0, 0x00031062);  // CLK2X = 80 MHz feeds MCLK
    Picos started = m.now();
    wr(kHsclken, 1u << 8);
    return started;
  }
  bool status_around(uint32_t mask, Picos t, bool before, bool after) {
    bool seen_before = false, seen_after = false;
    m.schedule_at(t - 1, [&] { seen_before = peek(kClkstatus) & mask; });
    m.schedule_at(t + 1, [&] { seen_after = peek(kClkstatus) & mask; });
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
  run_until(Sysctl::kLfoscStartup - 100 * kNs);
  EXPECT_FALSE(rd(kClkstatus) & kLfoscGood);
  run_until(Sysctl::kLfoscStartup);
  EXPECT_TRUE(rd(kClkstatus) & kLfoscGood);
}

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
  wr(kMclkcfg, rd(kMclkcfg) | kUseHsclk);
  EXPECT_TRUE(rd(kClkstatus) & kHsclkMux);
  EXPECT_EQ(m.core_clock_hz(), 80'000'000u);
  EXPECT_EQ(chip.clocks().ulpclk_hz(), 40'000'000u) << "UDIV = 1 from reset";
  Picos before = m.now();
  m.run_cycles(800);
  EXPECT_EQ(m.now() - before, 10 * kUs);
}

TEST_F(SysctlTest, RequestedSwitchWaitsForTheLock) {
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
  EXPECT_EQ(rd(kClkstatus) & (kPllOff | kPllGood | kHsclkMux), kPllOff);
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u);
}

TEST_F(SysctlTest, SysoscSettingsSetTheClockWhileMclkRunsFromIt) {
  wr(kMclkcfg, 0x211);  // MDIV = 1
  EXPECT_EQ(m.core_clock_hz(), 16'000'000u);
  wr(kMclkcfg, 0x210);
  wr(kSysosccfg, 0x20001);  // 4 MHz
  EXPECT_EQ(m.core_clock_hz(), 4'000'000u);
  EXPECT_EQ(rd(kClkstatus) & 3, 1u);
}

TEST_F(SysctlTest, APllOutsideItsRangeStopsTheRun) {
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
    enabled.push_back(m.now());
    wr(t + 0x1804, 0x3);
  }
  run_for(10 * kUs);
  Picos switched = m.now();
  wr(kMclkcfg, 0x210 | kUseHsclk);

  const Picos old_tick = 31'250, new_tick[2] = {12'500, 25'000};
  const uint32_t timers[2] = {kTimg7, kTimg8};
  for (int i = 0; i < 2; ++i) {
    uint64_t done = (switched - enabled[i]) / old_tick;  // exact: both on 32 MHz edges
    Picos zero = switched + (999 - done) * new_tick[i];
    bool before = true, after = false;
    m.schedule_at(zero - 1, [&, i] { before = peek(timers[i] + 0x1030) & 1; });
    m.schedule_at(zero + 1, [&, i] { after = peek(timers[i] + 0x1030) & 1; });
    run_until(zero + kUs);
    EXPECT_FALSE(before) << "timer " << i;
    EXPECT_TRUE(after) << "timer " << i;
  }
}

// A setting outside the chip's rules stops the run with a diagnostic naming
// the register, the field, the value and the rule; a legal one runs.
struct ClockRuleCase {
  const char* name;
  uint32_t mclkcfg;         // written before MCLK moves to the 80 MHz PLL
  const char* diagnostic;   // nullptr: the switch is legal
  unsigned flash_wait = 0;  // the read path's wait states when legal
};

void PrintTo(const ClockRuleCase& c, std::ostream* os) { *os << c.name; }

class ClockRuleTest : public SysctlTest, public ::testing::WithParamInterface<ClockRuleCase> {};

TEST_P(ClockRuleTest, MclkAt80MHzFromThePll) {
  const ClockRuleCase& c = GetParam();
  start_pll(10);
  run_for(20 * kUs);
  wr(kMclkcfg, c.mclkcfg & ~kUseHsclk);  // from SYSOSC, FLASHWAIT and UDIV are not yet in force
  StopInfo stop = try_wr(kMclkcfg, c.mclkcfg | kUseHsclk);
  if (!c.diagnostic) {
    EXPECT_EQ(stop.reason, Stop::Step) << stop.message;
    EXPECT_EQ(m.core_clock_hz(), 80'000'000u);
    EXPECT_EQ(m.flash_read_path().wait_states, c.flash_wait);
    return;
  }
  EXPECT_EQ(stop.reason, Stop::Unmapped);
  EXPECT_NE(stop.message.find(c.diagnostic), std::string::npos) << stop.message;
  EXPECT_NE(stop.message.find("SYSCTL register +0x00001104"), std::string::npos) << stop.message;
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u) << "the clock does not change";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ClockRuleTest,
    ::testing::Values(
        ClockRuleCase{"ResetSettings", 0x210, nullptr, 2},
        ClockRuleCase{"NoFlashWait", 0x010,
                      "MCLKCFG.FLASHWAIT = 0 with MCLK at 80 MHz from HSCLK: the flash needs 2 wait states"},
        ClockRuleCase{"OneFlashWait", 0x110, "MCLKCFG.FLASHWAIT = 1 with MCLK at 80 MHz"},
        ClockRuleCase{"UlpclkUndivided", 0x200,
                      "MCLKCFG.UDIV = 0 gives ULPCLK 80 MHz from MCLK 80 MHz: ULPCLK must stay at or below 40 MHz"},
        ClockRuleCase{"UlpclkThird", 0x220, nullptr, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysctlTest, ReservedFlashWaitCodeStopsTheRun) {
  StopInfo stop = try_wr(kMclkcfg, 0x310);
  EXPECT_EQ(stop.reason, Stop::Unmapped);
  EXPECT_NE(stop.message.find("MCLKCFG.FLASHWAIT = 3 is reserved"), std::string::npos) << stop.message;
}

// From SYSOSC, SYSCTL picks the wait states for MCLK's rate itself.
TEST_F(SysctlTest, FlashWaitStatesFollowSysoscRate) {
  EXPECT_EQ(m.flash_read_path().wait_states, 1u) << "32 MHz needs one";
  wr(kMclkcfg, 0x011);  // MDIV /2: 16 MHz, FLASHWAIT 0 ignored
  EXPECT_EQ(m.flash_read_path().wait_states, 0u);
  wr(kMclkcfg, 0x010);
  EXPECT_EQ(m.flash_read_path().wait_states, 1u);
}

TEST_F(SysctlTest, DisablingSysoscMovesMclkToLfclk) {
  wr(kSysosccfg, 0x20000 | (1u << 10));
  EXPECT_EQ(m.core_clock_hz(), ClockTree::kLfclkHz);
  EXPECT_EQ(chip.clocks().ulpclk_hz(), ClockTree::kLfclkHz);
  EXPECT_TRUE(rd(kClkstatus) & kCurMclkSel);
  wr(kSysosccfg, 0x20000);
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u);
  EXPECT_FALSE(rd(kClkstatus) & kCurMclkSel);
}

TEST_F(SysctlTest, DisablingSysoscUnderThePllStopsTheRun) {
  start_pll(10);
  run_for(20 * kUs);
  wr(kMclkcfg, 0x210 | kUseHsclk);
  StopInfo stop = try_wr(kSysosccfg, 0x20000 | (1u << 10));
  EXPECT_EQ(stop.reason, Stop::Unmapped);
  EXPECT_NE(stop.message.find("SYSOSCCFG.DISABLE = 1 while MCLK runs from HSCLK"), std::string::npos)
      << stop.message;
  EXPECT_EQ(m.core_clock_hz(), 80'000'000u);
}

// The loop input is SYSOSC / PDIV: 32 MHz with PDIV /1 (band 32-48 MHz),
// 16 MHz with /2 (band 16-32 MHz). Only the band's own words lock.
struct BandCase {
  const char* name;
  uint32_t pllcfg1;
  unsigned band;
  bool locks;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class PllBandTest : public SysctlTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(PllBandTest, LocksOnlyWithTheLoopInputsFactoryWords) {
  const BandCase& c = GetParam();
  const uint32_t factory = memmap::kFactoryBase + kPllStartupOffset + 8 * c.band;
  EXPECT_EQ(rd(factory), kPllStartup[c.band].param0) << "the program reads the words it copies";
  wr(kPllcfg1, c.pllcfg1);
  wr(kParam0, rd(factory));
  wr(kParam1, rd(factory + 4));
  wr(kPllcfg0, 0x00031062);
  StopInfo stop = try_wr(kHsclken, 1u << 8);
  if (c.locks) {
    EXPECT_EQ(stop.reason, Stop::Step) << stop.message;
    run_for(60 * kUs);
    EXPECT_TRUE(rd(kClkstatus) & kPllGood);
    return;
  }
  EXPECT_EQ(stop.reason, Stop::Unmapped);
  EXPECT_NE(stop.message.find("are not the factory words for the"), std::string::npos) << stop.message;
  EXPECT_FALSE(peek(kClkstatus) & kPllGood);
}

INSTANTIATE_TEST_SUITE_P(Bands, PllBandTest,
                         ::testing::Values(BandCase{"Div2Band16To32", 0x901, 2, true},
                                           BandCase{"Div2Band32To48", 0x901, 3, false},
                                           BandCase{"Div2Band8To16", 0x901, 1, false},
                                           BandCase{"Div1Band32To48", 0x400, 3, true},
                                           BandCase{"Div1Band16To32", 0x400, 2, false},
                                           BandCase{"Div4Band8To16", 0x1302, 1, true},
                                           BandCase{"Div8Band4To8", 0x2703, 0, true},
                                           BandCase{"Div8Band8To16", 0x2703, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FactoryWordsTest, EveryBandHasItsOwnWords) {
  for (size_t a = 0; a < kPllStartup.size(); ++a)
    for (size_t b = a + 1; b < kPllStartup.size(); ++b) {
      EXPECT_NE(kPllStartup[a].param0 & kPllParam0BandFields, kPllStartup[b].param0 & kPllParam0BandFields);
      EXPECT_NE(kPllStartup[a].param1, kPllStartup[b].param1);
    }
}

// CPUSS.CTL (reset 0x7) hands prefetch, cache and literal caching to the
// core's flash read path; SYSCTL hands it the wait states.
TEST_F(SysctlTest, CpussCtlSetsTheFlashBuffers) {
  constexpr uint32_t kCpussCtl = 0x40401300u;
  EXPECT_EQ(rd(kCpussCtl), 0x7u);
  EXPECT_EQ(m.flash_read_path(), (FlashReadPath{1, true, true, true}));
  wr(kCpussCtl, 0x4);
  EXPECT_EQ(m.flash_read_path(), (FlashReadPath{1, false, false, true}));
  wr(kCpussCtl, 0xFFFFFFFFu);
  EXPECT_EQ(rd(kCpussCtl), 0x7u) << "three bits";
  wr(kCpussCtl, 0x1);
  chip.reset();
  EXPECT_EQ(m.flash_read_path(), (FlashReadPath{1, true, true, true})) << "a system reset restores them";
}

}  // namespace
}  // namespace chiptest
