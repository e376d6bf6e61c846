// ADC0 and VREF: conversion timing and BUSY, results from the channel's
// voltage against VDDA or VREF, ENC and SC rules, MEMRES and its alias, flags.
// ULPCLK is 32 MHz (reset clocks) unless a test says otherwise.
#include "ChipFixture.h"

namespace chiptest {
namespace {

// Drives the ADC and VREF models with loads and stores executed by the simulated core, so
// simulated time advances with each register access. AdcTest holds the common path: init programs
// the converter, start sets ENC and then SC, and convert waits and reads the result. Tests put a
// voltage on a LaunchPad channel, convert, and compare codes, flags or BUSY at computed times.
// VREF has to be enabled and settled before a conversion refers to it, otherwise the run stops.
// The parameterized suites repeat one scenario over a table of cases.
constexpr uint32_t kAdc = 0x40000000u, kVref = 0x40030000u;
constexpr uint32_t kClkcfg = kAdc + 0x808, kIidx = kAdc + 0x1020, kRis = kAdc + 0x1030, kCtl0 = kAdc + 0x1100,
                   kCtl1 = kAdc + 0x1104, kCtl2 = kAdc + 0x1108, kClkfreq = kAdc + 0x1110, kScomp0 = kAdc + 0x1114,
                   kMemctl0 = kAdc + 0x1180, kMemres0 = kAdc + 0x1280, kStatus = kAdc + 0x1340,
                   kMemres0Alias = 0x40556280u;
constexpr uint32_t kVrefCtl0 = kVref + 0x1100, kVrefCtl1 = kVref + 0x1104;
constexpr uint32_t kMemres0Flag = 1u << 8, kOverflow = 1u;

// The low bits of memctl choose the channel and bit 9 (0x200) selects VREF instead of VDDA. The
// default ctl0 carries SCLKDIV code 3, divide by 8, so with scomp 0 a conversion at 32 MHz takes
// 250 ns + 1 us.
class AdcTest : public ChipTest {
 protected:
  // The firmware's ADC0_Init sequence (without the VREF part).
  void init(uint32_t memctl, uint32_t ctl0 = 0x03010000u, uint32_t scomp = 0) {
    power_up(kAdc);
    wr(kClkcfg, 0xA9000000u);
    wr(kClkfreq, 7);
    wr(kCtl0, ctl0);
    wr(kCtl1, 0);
    wr(kCtl2, 0);
    wr(kMemctl0, memctl);
    wr(kScomp0, scomp);
  }
  // ENC then SC; returns the time of the SC write.
  Picos start() {
    // A single conversion clears ENC, so it is set again for every start; the read keeps the
    // divider and the other CTL0 bits.
    wr(kCtl0, rd(kCtl0) | 1);
    // CTL1 is read before the time is noted. A read between the two would advance the clock and
    // make the returned time earlier than the SC store.
    uint32_t ctl1 = rd(kCtl1);
    Picos at = m.now();
    wr(kCtl1, ctl1 | 0x100);
    return at;
  }
  // Waits 20 us, far beyond the 1.25 us of the default setup, then reads MEMRES0 through the bus,
  // which also clears its result flag.
  uint32_t convert() {
    start();
    run_for(20 * kUs);
    return rd(kMemres0);
  }
  void enable_vref() {
    power_up(kVref);
    wr(kVref + 0x1008, 0x8);
    wr(kVrefCtl0, 1);
    // Waits out the full settling time after the enabling write, so that a caller may convert
    // against VREF at once.
    run_for(Vref::kSettleTime);
  }
};

// The total is in picoseconds, hence 31'250 for one 31.25 ns cycle. With scomp 4 and divide by 48
// the sample lasts 4 x 48 x 31.25 ns = 6 us, and the conversion adds 1 us.
struct TimingCase {
  const char* name;
  uint32_t scomp, sclkdiv_code;
  Picos total;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class AdcTimingTest : public AdcTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(AdcTimingTest, BusyCoversSampleAndConversion) {
  const TimingCase& c = GetParam();
  init(3, (c.sclkdiv_code << 24) | 0x10000, c.scomp);
  Picos t0 = start();
  EXPECT_EQ(rd(kStatus) & 1, 1u);
  // The start values are the failing ones, so a callback that never runs fails the test. The
  // callbacks look 1 ps either side of the end with peek, which takes no time; rd would cost two
  // core cycles.
  bool before = false, after = true;
  m.schedule_at(t0 + c.total - 1, [&] { before = peek(kStatus) & 1; });
  m.schedule_at(t0 + c.total + 1, [&] { after = peek(kStatus) & 1; });
  run_until(t0 + c.total + kUs);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
}

// Sample time = max(SCOMP, 1) x SCLKDIV ULPCLK cycles (31.25 ns), then 1 us.
INSTANTIATE_TEST_SUITE_P(SampleTimes, AdcTimingTest,
                         ::testing::Values(TimingCase{"shortest_div8", 0, 3, 250 * kNs + kUs},
                                           TimingCase{"scomp10_div8", 10, 3, 2'500 * kNs + kUs},
                                           TimingCase{"scomp1_div1", 1, 0, 31'250 + kUs},
                                           TimingCase{"scomp4_div48", 4, 7, 6 * kUs + kUs}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight ULPCLK cycles of 25 ns make a 200 ns sample, and 1 us of conversion follows. FRANGE stays
// at init's 7, which at this rate draws a warning but does not change the timing.
TEST_F(AdcTest, ShortestConversionAt40MHzTakes1Point2Microseconds) {
  chip.clocks().set({.sysosc = 32'000'000, .mclk = 80'000'000, .ulpclk = 40'000'000});
  init(3);
  Picos t0 = start();
  run_until(t0 + 1'200 * kNs - 50 * kNs);
  EXPECT_EQ(rd(kStatus) & 1, 1u);
  run_until(t0 + 1'200 * kNs);
  EXPECT_EQ(rd(kStatus) & 1, 0u);
}

// A code is volts / reference x 4095, rounded to the nearest and held at 4095. 2.0 V gives 2481.8,
// so 2482, against 3.3 V and 3276 against 2.5 V; 3.3 V against 2.5 V would be 5405 and reads 4095.
struct CodeCase {
  const char* name;
  double volts;
  uint32_t vdda_code;  // against 3.3 V
  uint32_t vref_code;  // against VREF's 2.5 V
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class AdcCodeTest : public AdcTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(AdcCodeTest, ResultScalesTheChannelVoltageToTheReference) {
  const CodeCase& c = GetParam();
  launchpad.channel_voltage(5).set(c.volts);
  init(5);
  EXPECT_EQ(convert(), c.vdda_code);
  enable_vref();
  init(5 | 0x200);
  EXPECT_EQ(convert(), c.vref_code);
}

INSTANTIATE_TEST_SUITE_P(Voltages, AdcCodeTest,
                         ::testing::Values(CodeCase{"ground", 0.0, 0, 0}, CodeCase{"1V25", 1.25, 1551, 2048},
                                           CodeCase{"2V", 2.0, 2482, 3276}, CodeCase{"2V5", 2.5, 3102, 4095},
                                           CodeCase{"VDDA", 3.3, 4095, 4095}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdcTest, SingleConversionClearsEncAndScNeedsEnc) {
  launchpad.channel_voltage(7).set(1.0);
  init(7);
  wr(kCtl1, 0x100);  // SC without ENC
  EXPECT_EQ(rd(kStatus) & 1, 0u);
  // 5 us is longer than a whole conversion, so a zero RIS means that the SC without ENC started
  // nothing, not that a result is still on its way.
  run_for(5 * kUs);
  EXPECT_EQ(rd(kRis), 0u);
  EXPECT_EQ(convert(), 1241u);
  EXPECT_EQ(rd(kCtl0) & 1, 0u) << "ENC cleared after a single conversion";
  EXPECT_EQ(rd(kCtl1) & 0x100, 0u) << "SC reads 0";
}

TEST_F(AdcTest, ResultFlagsAndTheAliasedResult) {
  launchpad.channel_voltage(2).set(3.3);
  init(2);
  start();
  run_for(5 * kUs);
  EXPECT_EQ(rd(kRis), kMemres0Flag);
  EXPECT_EQ(peek(kMemres0Alias), 4095u);
  EXPECT_EQ(rd(kRis), kMemres0Flag) << "a debugger's read does not consume the result";
  EXPECT_EQ(rd(kMemres0Alias), 4095u);
  EXPECT_EQ(rd(kRis), 0u) << "reading MEMRES clears MEMRESIFG0";

  // The earlier result has been read, so the first of these two conversions sets only the result
  // flag; the second finds it unread and adds the overflow.
  start();
  run_for(5 * kUs);
  start();
  run_for(5 * kUs);
  EXPECT_EQ(rd(kRis), kMemres0Flag | kOverflow) << "a result overwritten unread";
  // Unmasks both flags after they were set: the line follows the flags already in RIS and needs no
  // new event.
  wr(kAdc + 0x1028, kMemres0Flag | kOverflow);
  EXPECT_TRUE(irq_line(kIrqAdc0));
  // Reading IIDX returns the lowest pending flag's bit number plus one and clears that flag: bit 0
  // reads as 1, then bit 8 as 9, after which the line drops.
  EXPECT_EQ(rd(kIidx), 1u);
  EXPECT_EQ(rd(kIidx), 9u) << "MEMRESIFG0 is bit 8";
  EXPECT_FALSE(irq_line(kIrqAdc0));
}

TEST_F(AdcTest, VoltageIsTakenAtTheEndOfTheSampleWindow) {
  init(4);  // sample window 250 ns
  launchpad.channel_voltage(4).set(1.0);
  Picos started = start();
  launchpad.channel_voltage(4).set_at(started + 200 * kNs, 2.0);  // inside the window
  launchpad.channel_voltage(4).set_at(started + 600 * kNs, 3.0);  // during the conversion
  run_for(5 * kUs);
  // 2482 is the code of 2.0 V. Sampling at the start would give 1241 for 1.0 V, and sampling at
  // the end of the conversion 3723 for 3.0 V.
  EXPECT_EQ(rd(kMemres0), 2482u);
}

TEST_F(AdcTest, VrefReadyAfterSettlingAndRequiredForInternalReference) {
  init(1 | 0x200);
  power_up(kVref);
  Picos enabled = m.now();
  wr(kVrefCtl0, 1);
  start();
  // Calls the machine directly because the stop reason is wanted here. The run can go on after
  // this stop, and settling is still counted from the enabling write.
  StopInfo stop = m.run_until(m.now() + 2 * kUs);
  EXPECT_EQ(stop.reason, Stop::Unmapped) << "converting against a VREF that is not ready";
  EXPECT_NE(stop.message.find("VREF"), std::string::npos) << stop.message;
  run_until(enabled + Vref::kSettleTime - 100 * kNs);
  EXPECT_EQ(rd(kVrefCtl1), 0u);
  run_until(enabled + Vref::kSettleTime);
  EXPECT_EQ(rd(kVrefCtl1), 1u);
  EXPECT_EQ(rd(kStatus) & 2, 2u) << "REFBUFRDY";
  wr(kVrefCtl0, 0);
  EXPECT_EQ(rd(kVrefCtl1), 0u);
}

// FRANGE describes the sample clock's source before SCLKDIV. A code that
// disagrees with the source's rate is legal to write: the conversion runs,
// and the board warns once per run.
struct FrangeCase {
  const char* name;
  uint32_t ulpclk_hz;
  uint32_t frange;
  bool warns;
};

void PrintTo(const FrangeCase& c, std::ostream* os) { *os << c.name; }

class AdcFrangeTest : public AdcTest, public ::testing::WithParamInterface<FrangeCase> {};

TEST_P(AdcFrangeTest, ComparedWithTheSampleClock) {
  const FrangeCase& c = GetParam();
  chip.clocks().set({.sysosc = 32'000'000, .mclk = 80'000'000, .ulpclk = c.ulpclk_hz});
  launchpad.channel_voltage(5).set(1.65);
  init(5);
  wr(kClkfreq, c.frange);
  EXPECT_TRUE(m.warnings().empty()) << "writing is not yet converting";
  // 1.65 V is half of VDDA and scales to 2047.5, so the tolerance takes the code on either side.
  // The second conversion is there to show that the warning is not repeated.
  EXPECT_NEAR(double(convert()), 2048.0, 1.0);
  EXPECT_NEAR(double(convert()), 2048.0, 1.0);
  ASSERT_EQ(m.warnings().size(), c.warns ? 1u : 0u);
  if (c.warns)
    EXPECT_NE(m.warnings()[0].find("ADC0 CLKFREQ.FRANGE = " + std::to_string(c.frange)), std::string::npos)
        << m.warnings()[0];
}

// 32 and 40 MHz each appear with a code that agrees and one that does not: code 6 fits 40 MHz,
// while 32 MHz itself still belongs to code 5.
INSTANTIATE_TEST_SUITE_P(Ranges, AdcFrangeTest,
                         ::testing::Values(FrangeCase{"Code7At40MHz", 40'000'000, 7, true},
                                           FrangeCase{"Code6At40MHz", 40'000'000, 6, false},
                                           FrangeCase{"Code5At32MHz", 32'000'000, 5, false},
                                           FrangeCase{"Code6At32MHz", 32'000'000, 6, true},
                                           FrangeCase{"Code0At4MHz", 4'000'000, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chiptest
