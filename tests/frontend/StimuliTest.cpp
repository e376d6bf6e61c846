// Command-line stimuli: the press syntax, and a press reaching S2's pin on time.
#include <gtest/gtest.h>

#include "Board.h"
#include "TestFiles.h"
#include "session/Stimuli.h"

namespace vb {
namespace {

// A press text and what it must parse to; the numbers are compared only when `valid` is set, so
// refused cases leave them at 0.
struct PressCase {
  const char* text;
  bool valid;
  int button;
  double at_ms, hold_ms;
};

TEST(Stimuli, ParsesButtonPresses) {
  // Without a "+" part the hold time is 50 ms, and a lower-case "s" is accepted. "S2@999999999+2"
  // is refused although each number is in range alone: the release would fall at 1,000,000,001 ms,
  // past the longest time of 1e9 ms.
  const PressCase cases[] = {
      {"S2@120", true, 2, 120, 50},   {"s1@5+200", true, 1, 5, 200}, {"S2@0.5+0.25", true, 2, 0.5, 0.25},
      {"S3@10", false, 0, 0, 0},      {"S2@", false, 0, 0, 0},       {"S2@10+0", false, 0, 0, 0},
      {"S2@-1", false, 0, 0, 0},      {"S2 @10", false, 0, 0, 0},    {"S2@10+", false, 0, 0, 0},
      {"S2@1e3", false, 0, 0, 0},     {"S2@inf", false, 0, 0, 0},    {"S2@999999999+2", false, 0, 0, 0},
      {"S2@10+5+5", false, 0, 0, 0},  {"S2@", false, 0, 0, 0},       {"S12@1", false, 0, 0, 0},
  };
  for (const PressCase& c : cases) {
    const std::optional<ButtonPress> press = parse_button_press(c.text);
    // ASSERT rather than EXPECT, so a text wrongly accepted or refused ends the test before its
    // values are compared.
    ASSERT_EQ(press.has_value(), c.valid) << c.text;
    if (!press) continue;
    EXPECT_EQ(press->button, c.button) << c.text;
    EXPECT_DOUBLE_EQ(press->at_ms, c.at_ms) << c.text;
    EXPECT_DOUBLE_EQ(press->hold_ms, c.hold_ms) << c.text;
  }
}

TEST(Stimuli, ParsesChannelVoltages) {
  struct Case {
    const char* text;
    bool valid;
    unsigned channel;
    double volts;
  };
  // The upper limit of 3.3 V is itself allowed, and channel 3 is refused although it lies between
  // accepted ones. "005" fails here while a plain decimal may have leading zeros, so the channel
  // is matched more strictly than the voltage.
  const Case cases[] = {{"5=1.65", true, 5, 1.65}, {"0=0", true, 0, 0.0},   {"15=3.3", true, 15, 3.3},
                        {"3=1.0", false, 0, 0},    {"32=1.0", false, 0, 0}, {"5=3.4", false, 0, 0},
                        {"5=-1", false, 0, 0},     {"5", false, 0, 0},      {"x=1", false, 0, 0},
                        {"005=1", false, 0, 0},    {"5=nan", false, 0, 0},  {"5=1=2", false, 0, 0}};
  for (const Case& c : cases) {
    const std::optional<ChannelVoltage> setting = parse_channel_voltage(c.text);
    ASSERT_EQ(setting.has_value(), c.valid) << c.text;
    if (!setting) continue;
    EXPECT_EQ(setting->channel, c.channel) << c.text;
    EXPECT_DOUBLE_EQ(setting->volts, c.volts) << c.text;
  }
}

TEST(Stimuli, ParsesDistancePoints) {
  struct Case {
    const char* text;
    bool valid;
    double mm, at_ms;
  };
  // A distance without "@" applies from time 0. The distance must be above 0, and an "@" needs a
  // time after it.
  const Case cases[] = {{"300", true, 300, 0},   {"500@100", true, 500, 100}, {"80.5@2.5", true, 80.5, 2.5},
                        {"0", false, 0, 0},      {"-5", false, 0, 0},         {"500@", false, 0, 0},
                        {"@100", false, 0, 0},   {"500@-1", false, 0, 0}, {"500@1@2", false, 0, 0},
                        {"inf", false, 0, 0},    {"500@1e300", false, 0, 0}};
  for (const Case& c : cases) {
    const std::optional<DistancePoint> point = parse_distance_point(c.text);
    ASSERT_EQ(point.has_value(), c.valid) << c.text;
    if (!point) continue;
    EXPECT_DOUBLE_EQ(point->mm, c.mm) << c.text;
    EXPECT_DOUBLE_EQ(point->at_ms, c.at_ms) << c.text;
  }
}

// Numbers far beyond a double's range, in every place a number goes: refused,
// not thrown (which ended vboard with SIGABRT), and without a deep recursion
// over the digits (which overflowed the stack).
TEST(Stimuli, RefusesHugeNumbersAnywhere) {
  // Only digits, and 30,000 of them, so the text passes any check of its characters and goes on to
  // the conversion.
  const std::string huge(30000, '7');
  EXPECT_FALSE(parse_button_press("S2@" + huge));
  EXPECT_FALSE(parse_button_press("S2@1+" + huge));
  EXPECT_FALSE(parse_channel_voltage("5=" + huge));
  EXPECT_FALSE(parse_distance_point(huge));
  EXPECT_FALSE(parse_distance_point("300@" + huge));
  // The other parts are valid values, so the huge number is the sole ground for refusal.
  EXPECT_FALSE(parse_lidar_sweep("300:2000:" + huge));
  EXPECT_FALSE(parse_lidar_sweep(huge + ":2000:8000"));
}

TEST(Stimuli, ParsesLidarSweeps) {
  struct Case {
    const char* text;
    bool valid;
    double near_mm, far_mm, period_ms;
  };
  // Both ends of the range, 200 and 8000 mm, are allowed, while 199 and 8001 are not. Near must be
  // strictly less than far, so 500:500 fails, and the period may be a fraction but not 0.
  const Case cases[] = {
      {"300:2000:8000", true, 300, 2000, 8000},  {"200:8000:0.5", true, 200, 8000, 0.5},
      {"199:2000:8000", false, 0, 0, 0},         {"300:8001:8000", false, 0, 0, 0},
      {"2000:300:8000", false, 0, 0, 0},         {"500:500:8000", false, 0, 0, 0},
      {"300:2000:0", false, 0, 0, 0},            {"300:2000:-5", false, 0, 0, 0},
      {"300:2000", false, 0, 0, 0},              {"300:2000:8000:1", false, 0, 0, 0},
      {"0.3:2:8", false, 0, 0, 0},               {"300 :2000:8000", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<LidarSweep> sweep = parse_lidar_sweep(c.text);
    ASSERT_EQ(sweep.has_value(), c.valid) << c.text;
    if (!sweep) continue;
    EXPECT_DOUBLE_EQ(sweep->near_mm, c.near_mm) << c.text;
    EXPECT_DOUBLE_EQ(sweep->far_mm, c.far_mm) << c.text;
    EXPECT_DOUBLE_EQ(sweep->period_ms, c.period_ms) << c.text;
  }
}

TEST(Stimuli, PressedS2PullsItsPinLowForTheHoldTime) {
  Board board;
  ASSERT_TRUE(board.load_elf(test::probe("spin")));
  // Pressed at 1 ms and held for 2, so the pin is low from 1 ms to 3 ms. The run_ms calls add up,
  // which puts the three looks at 0.5, 1.5 and 3.5 ms: before, during and after the press.
  schedule_press(board, *parse_button_press("S2@1+2"));
  board.run_ms(0.5);
  // Asks for "not low" instead of a given level, so the test does not depend on how the idle pin
  // is reported.
  EXPECT_NE(board.chip().pads().level(PB(21)), PinLevel::Low);
  board.run_ms(1.0);
  EXPECT_EQ(board.chip().pads().level(PB(21)), PinLevel::Low);
  board.run_ms(2.0);
  EXPECT_NE(board.chip().pads().level(PB(21)), PinLevel::Low);
}

}  // namespace
}  // namespace vb
