// The LaunchPad's switches and LEDs: levels on their pins, presses at chosen
// times, seeded contact bounce, and which pin level lights which LED.
#include "ChipFixture.h"
#include "devices/PinRecorder.h"

namespace chiptest {
namespace {

constexpr uint32_t kA = 0x400A0000u, kB = 0x400A2000u, kIomux = 0x40428000u;

class SwitchTest : public ChipTest {
 protected:
  // The two pad words differ in bits 16 and 17: the first selects the pull-down, the second the
  // pull-up. The pulls give both pins a defined level while the switches are open, which the press
  // tests rely on.
  void SetUp() override {
    power_up(kA);
    power_up(kB);
    wr(kIomux + 4 * 40, 0x00050081);  // PA18: pull-down, input
    wr(kIomux + 4 * 49, 0x00060081);  // PB21: pull-up, input
  }
};

TEST_F(SwitchTest, S1PullsHighAndS2PullsLowWhilePressed) {
  EXPECT_EQ(chip.pads().level(PA(18)), PinLevel::Low);
  EXPECT_EQ(chip.pads().level(PB(21)), PinLevel::High);
  launchpad.s1().press();
  launchpad.s2().press();
  EXPECT_EQ(chip.pads().level(PA(18)), PinLevel::High);
  EXPECT_EQ(chip.pads().level(PB(21)), PinLevel::Low);
  launchpad.s1().release();
  launchpad.s2().release();
  EXPECT_EQ(chip.pads().level(PA(18)), PinLevel::Low);
  EXPECT_EQ(chip.pads().level(PB(21)), PinLevel::High);
}

TEST_F(SwitchTest, ScheduledPressesHappenAtTheirTimes) {
  PinRecorder recorder(chip.pads(), {PB(21)});
  Picos press = m.now() + 100 * kUs, release = press + 50 * kUs;
  launchpad.s2().press_at(press);
  launchpad.s2().release_at(release);
  // The extra microsecond exceeds the 62,500 ps tolerance checked below, so a release that lands
  // late is still recorded.
  run_until(release + kUs);
  auto seen = recorder.changes();
  ASSERT_EQ(seen.size(), 2u);
  const Picos kInstruction = 2 * 31'250;  // changes land on the next instruction boundary
  EXPECT_EQ(seen[0].level, PinLevel::Low);
  EXPECT_GE(seen[0].time, press);
  EXPECT_LE(seen[0].time, press + kInstruction);
  EXPECT_EQ(seen[1].level, PinLevel::High);
  EXPECT_GE(seen[1].time, release);
  EXPECT_LE(seen[1].time, release + kInstruction);
}

// Presses S2 with bounce at 10 us and returns what PB21 did.
std::vector<PinChange> bounced_press(uint64_t seed) {
  // Each call builds its own machine at time zero, so the seed is the one thing that differs
  // between calls and two results can be compared directly.
  Machine m;
  Chip chip(m);
  LaunchPad launchpad(m, chip);
  load_spin_loop(m);
  chip.pads().configure(PB(21), PadConfig::decode(0x00060081));
  PinRecorder recorder(chip.pads(), {PB(21)});
  launchpad.s2().set_bounce({.enabled = true, .seed = seed});
  launchpad.s2().press_at(10 * kUs);
  launchpad.s2().release_at(5 * kMs);
  // Leaves 2 ms after the release, more than the 1 ms and 1 us the bounce is allowed.
  m.run_until(7 * kMs);
  return recorder.changes();
}

TEST(SwitchBounceTest, ContactChattersWithinAMillisecondAndSettles) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    std::vector<PinChange> changes = bounced_press(seed);
    auto release = std::find_if(changes.begin(), changes.end(), [](const PinChange& c) { return c.time >= 5 * kMs; });
    size_t press_edges = size_t(release - changes.begin()), release_edges = size_t(changes.end() - release);
    EXPECT_GE(press_edges, 3u) << "seed " << seed;
    // PB21 starts high and each change flips it, so an odd count ends low: high, low, high, low is
    // three edges.
    EXPECT_EQ(press_edges % 2, 1u) << "ends pressed";
    EXPECT_GE(release_edges, 3u);
    EXPECT_EQ(changes.back().level, PinLevel::High) << "ends released";
    for (size_t i = 0; i < changes.size(); ++i) {
      Picos start = i < press_edges ? 10 * kUs : 5 * kMs;
      // With the extra microsecond, press edges must come before 1.011 ms and release edges before
      // 6.001 ms.
      EXPECT_LT(changes[i].time, start + kMs + kUs) << i;
      if (i > 0) {
        EXPECT_NE(changes[i].level, changes[i - 1].level) << i;
      }
    }
  }
  EXPECT_EQ(bounced_press(9), bounced_press(9));
  EXPECT_NE(bounced_press(9), bounced_press(10));
}

TEST_F(SwitchTest, LedsLightFromTheirPinLevels) {
  wr(kIomux + 4 * 1, 0x81);   // PA0, LED1: lit when the pin sinks
  wr(kIomux + 4 * 58, 0x81);  // PB27, LED2 green: lit when high
  const Led& led1 = launchpad.led(LaunchPadDevices::kLed1);
  const Led& green = launchpad.led(LaunchPadDevices::kGreen);
  EXPECT_FALSE(led1.on()) << "floating";
  // Makes both pins drive while their output data is still 0, so they go low: LED1 sinks and
  // lights, green stays dark.
  wr(kA + 0x12C0, 1);
  wr(kB + 0x12C0, 1u << 27);
  EXPECT_TRUE(led1.on());
  EXPECT_FALSE(green.on());
  // Sets the same two outputs high, which swaps the LEDs. The references taken above show the new
  // state without being fetched again.
  wr(kA + 0x1290, 1);
  wr(kB + 0x1290, 1u << 27);
  EXPECT_FALSE(led1.on());
  EXPECT_TRUE(green.on());
}

}  // namespace
}  // namespace chiptest
