// Filter: the 60 Hz notch on 1 kHz samples.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "FreshFilters.h"
#include "dsp/LPF.h"

namespace {

constexpr double kSampleRateHz = 1000.0;

int32_t sineSample(double offset, double amplitude, double frequencyHz, int k) {
  double phase = 2.0 * std::numbers::pi * frequencyHz * k / kSampleRateHz;
  return static_cast<int32_t>(std::lround(offset + amplitude * std::sin(phase)));
}

struct Swing {
  int32_t low = INT32_MAX;
  int32_t high = INT32_MIN;
  int64_t sum = 0;
  int count = 0;
  void add(int32_t v) {
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
    count++;
  }
  double amplitude() const { return (high - low) / 2.0; }
  double mean() const { return static_cast<double>(sum) / count; }
};

// Feeds `settle` samples of a sine, then records the output over `measure` more.
Swing filteredSine(double frequencyHz, int settle, int measure) {
  Swing swing;
  for (int k = 0; k < settle + measure; k++) {
    int32_t out = Filter(sineSample(2000, 1000, frequencyHz, k));
    if (k >= settle) swing.add(out);
  }
  return swing;
}

class NotchFilter : public FreshFilters {};

TEST_F(NotchFilter, StepFromStartUpFollowsTheRecursion) {
  const std::array<int32_t, 12> expected = {1000, 980, 963, 952, 948, 951,
                                            961,  976, 994, 1012, 1028, 1040};
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(Filter(1000), expected[i]) << "sample " << i;
  }
}

// Unity gain at 0 Hz; rounding near the poles keeps a cycle of at most
// +-10 alive around the input rather than converging exactly.
TEST_F(NotchFilter, StepSettlesAroundTheInput) {
  for (int k = 0; k < 2000; k++) Filter(1000);
  Swing swing;
  for (int k = 0; k < 10000; k++) swing.add(Filter(1000));
  EXPECT_GE(swing.low, 990);
  EXPECT_LE(swing.high, 1010);
  EXPECT_NEAR(swing.mean(), 1000.0, 1.0);
}

// The first output is (256*data + 128) / 256 truncated toward zero, so it
// returns non-negative data unchanged and rounds negative data toward zero.
TEST(NotchFilterFirstCall, ReturnsTheSampleTruncatedTowardZero) {
  struct Case { int32_t data; int32_t expected; };
  const Case cases[] = {{0, 0},     {1, 1},         {1000, 1000}, {4095, 4095},
                        {-1, 0},    {-1000, -999},  {-129, -128}};
  for (const Case& c : cases) {
    LPF_ResetForTest();
    EXPECT_EQ(Filter(c.data), c.expected) << "data " << c.data;
  }
}

TEST_F(NotchFilter, Removes60HzOnceTheTransientHasPassed) {
  Swing swing = filteredSine(60, 500, 3000);
  EXPECT_GE(swing.low, 2000 - 30);
  EXPECT_LE(swing.high, 2000 + 30);
}

TEST(NotchFilterPassband, KeepsAmplitudeAwayFromTheNotch) {
  struct Case { double frequencyHz; double tolerance; };
  const Case cases[] = {{10, 0.03}, {120, 0.05}, {300, 0.05}};
  for (const Case& c : cases) {
    LPF_ResetForTest();
    Swing swing = filteredSine(c.frequencyHz, 2000, 1000);
    EXPECT_NEAR(swing.amplitude(), 1000.0, 1000.0 * c.tolerance)
        << c.frequencyHz << " Hz";
    EXPECT_NEAR(swing.mean(), 2000.0, 20.0) << c.frequencyHz << " Hz";
  }
}

}  // namespace
