// SPI1 against the vendor's rules: frame length from CLKSEL / CLKDIV / SCR,
// BUSY from the TXDATA write to the last bit, the received frame landing at
// the frame's end, 4-entry FIFOs, CS0 in 4-wire mode and the bit order a
// device sees. MCLK is 32 MHz (31.25 ns) throughout.
#include <vector>

#include "ChipFixture.h"
#include "chip/Spi.h"

namespace chiptest {
namespace {

constexpr uint32_t kBase = Spi::kBase;
constexpr uint32_t kClkdiv = kBase + 0x1000, kClksel = kBase + 0x1004, kRis = kBase + 0x1030, kCtl0 = kBase + 0x1100,
                   kCtl1 = kBase + 0x1104, kClkctl = kBase + 0x1108, kStat = kBase + 0x1110,
                   kRxdata = kBase + 0x1130, kTxdata = kBase + 0x1140;
constexpr uint32_t kTfe = 1, kTnf = 2, kRfe = 4, kBusy = 16;
constexpr Picos kCycle = 31'250;

struct Seen {
  Picos time;
  SpiFrame frame;
};

class SpiTest : public ChipTest {
 protected:
  SpiTest() {
    m.map(Spi::kBase, Spi::kSize, spi);
    spi.on_frame([this](const SpiFrame& f) { frames.push_back({m.now(), f}); });
    spi.on_chip_select([this](unsigned line, bool on) {
      selects.push_back({m.now(), on});
      select_lines.push_back(line);
    });
  }

  // The value of `probe` one picosecond before `t` and one after: events run
  // in time order even when they share an instruction boundary.
  template <typename Probe>
  void probe_around(Picos t, Probe probe, std::pair<decltype(probe()), decltype(probe())>& seen) {
    m.schedule_at(t - 1, [&seen, probe] { seen.first = probe(); });
    m.schedule_at(t + 1, [&seen, probe] { seen.second = probe(); });
  }
  template <typename Probe>
  auto around(Picos t, Probe probe) {
    std::pair<decltype(probe()), decltype(probe())> seen;
    probe_around(t, probe, seen);
    run_until(t + 4 * kCycle);
    return seen;
  }
  uint32_t busy_and_empty() { return peek(kStat) & (kBusy | kRfe); }
  size_t frame_count() const { return frames.size(); }

  // The firmware's set-up with a chosen divider, frame format and CTL1.
  void configure(uint32_t scr, uint32_t clkdiv = 0, uint32_t ctl0 = 0x27, uint32_t ctl1 = 0x15) {
    power_up(kBase);
    wr(kClksel, 0x8);
    wr(kClkdiv, clkdiv);
    wr(kClkctl, scr);
    wr(kCtl0, ctl0);
    wr(kCtl1, ctl1);
  }

  // Writes TXDATA; returns when the write happened.
  Picos send(uint32_t value) {
    Picos at = m.now();
    wr(kTxdata, value);
    return at;
  }

  Spi spi{m, chip.clocks()};
  std::vector<Seen> frames;
  std::vector<std::pair<Picos, bool>> selects;
  std::vector<unsigned> select_lines;
};

struct TimingCase {
  uint32_t scr, clkdiv, dss;
};

TEST_F(SpiTest, FrameLastsBitsTimesTwiceScrPlusOneTimesDivider) {
  const TimingCase cases[] = {{0, 0, 7}, {1, 0, 7}, {4, 0, 7}, {1, 3, 7}, {2, 0, 15}, {0, 7, 3}};
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "SCR " << c.scr << " RATIO " << c.clkdiv << " DSS " << c.dss);
    configure(c.scr, c.clkdiv, 0x20 | c.dss);
    frames.clear();
    Picos bit = 2 * (c.scr + 1) * (c.clkdiv + 1) * kCycle;
    Picos end = send(0x5) + (c.dss + 1) * bit;
    EXPECT_EQ(rd(kStat) & (kBusy | kRfe), kBusy | kRfe) << "busy at once, nothing received";
    std::pair<size_t, size_t> captured;
    std::pair<uint32_t, uint32_t> status;
    probe_around(end - bit / 2, [&] { return frame_count(); }, captured);
    probe_around(end, [&] { return busy_and_empty(); }, status);
    run_until(end + 4 * kCycle);
    EXPECT_EQ(captured, std::make_pair(size_t(0), size_t(1))) << "mode 0 captures the last bit half a clock before the end";
    EXPECT_EQ(status, std::make_pair(kBusy | kRfe, 0u)) << "BUSY falls and the frame lands at the end";
    EXPECT_EQ(rd(kRxdata), 0u);
  }
}

TEST_F(SpiTest, ClockFollowsMclkAtFrameStart) {
  configure(4);
  chip.clocks().set({.sysosc = 32'000'000, .mclk = 80'000'000, .ulpclk = 40'000'000});
  Picos end = send(0xA5) + 8 * 125'000;  // 8 MHz: 1 us per byte
  EXPECT_EQ(around(end, [&] { return busy_and_empty(); }), std::make_pair(kBusy | kRfe, 0u));
}

TEST_F(SpiTest, NoFrameWithoutClockOrEnable) {
  configure(1, 0, 0x27, 0x14);  // not enabled
  send(1);
  run_for(10 * kUs);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(peek(kStat) & (kBusy | kTfe), kBusy) << "a queued frame keeps BUSY";
  wr(kClksel, 0);
  wr(kCtl1, 0x15);
  run_for(10 * kUs);
  EXPECT_TRUE(frames.empty()) << "no clock selected";
  wr(kClksel, 0x8);
  run_for(10 * kUs);
  EXPECT_EQ(frames.size(), 1u);
}

TEST_F(SpiTest, FifosHoldFourEachWay) {
  configure(1);
  for (int i = 0; i < 5; i++) send(i);
  EXPECT_EQ(rd(kStat) & (kTnf | kTfe), 0u) << "one shifting and four queued";
  send(0x77);  // dropped: the FIFO is full
  run_for(20 * kUs);
  ASSERT_EQ(frames.size(), 5u);
  for (unsigned i = 0; i < 5; i++) EXPECT_EQ(frames[i].frame.value, i);
  EXPECT_EQ(peek(kRis) & Spi::kRxOverflow, Spi::kRxOverflow) << "the fifth received frame had no room";
  for (int i = 0; i < 4; i++) rd(kRxdata);
  EXPECT_EQ(rd(kStat) & kRfe, kRfe);
}

TEST_F(SpiTest, FramesFollowBackToBackWithChipSelectHeld) {
  configure(1);
  Picos start = send(1);
  send(2);
  Picos second_end = start + 16 * 4 * kCycle;  // the second frame starts where the first ends
  EXPECT_EQ(around(second_end, [&] { return spi.chip_selected(); }), std::make_pair(true, false));
  run_for(10 * kUs);
  EXPECT_EQ(frames.size(), 2u);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0], std::make_pair(start, true));
  EXPECT_FALSE(selects[1].second);
}

TEST_F(SpiTest, ThreeWireModeLeavesChipSelectAlone) {
  configure(1, 0, 0x07);
  send(1);
  run_for(10 * kUs);
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_TRUE(selects.empty());
}

TEST_F(SpiTest, BitOrderAndLoopBack) {
  configure(1, 0, 0x27, 0x05);  // LSB first
  send(0x01);
  run_for(5 * kUs);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].frame.value, 0x80u) << "the device shifts in MSB first";
  configure(1, 0, 0x27, 0x17);  // MSB first, loop-back
  send(0x3C);
  run_for(5 * kUs);
  EXPECT_EQ(rd(kRxdata), 0x3Cu);
}

TEST_F(SpiTest, PeripheralModeStopsTheRun) {
  configure(1, 0, 0x27, 0x10);
  EXPECT_EQ(try_wr(kCtl1, 0x11).reason, Stop::Unmapped);
}

TEST_F(SpiTest, CsselPicksTheChipSelectLine) {
  for (unsigned line : {0u, 2u, 3u}) {
    configure(1, 0, 0x27 | (line << 12));
    send(0x55);
    run_for(5 * kUs);
  }
  EXPECT_EQ(select_lines, (std::vector<unsigned>{0, 0, 2, 2, 3, 3}));
}

}  // namespace
}  // namespace chiptest
