// IRDistance_Convert: infrared sensor samples to millimetres.
#include <cstdint>

#include <gtest/gtest.h>

#include "dsp/IRDistance.h"

namespace {

TEST(IRDistance, KnownSamples) {
  struct Case { int32_t sample; int32_t mm; };
  // The rows within range fit 268130 / (sample - 159), truncated: 1000 gives 268130 / 841 = 318,
  // and 494 gives 268130 / 335 = 800, equal to the cut-off.
  const Case cases[] = {
      {INT32_MIN, 800}, {-1, 800}, {0, 800}, {493, 800},  // beyond range
      {494, 800},  // the curve meets the cut-off without a step
      {495, 798},  // 268130 / 336, truncated
      {1000, 318}, {2000, 145}, {4095, 68}, {INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IRDistance_Convert(c.sample, 0), c.mm) << "sample " << c.sample;
  }
}

TEST(IRDistance, SensorsAgreeAndDistanceFallsAsTheSampleRises) {
  int32_t previous = 800;
  for (int32_t sample = -200; sample <= 4095; sample++) {
    int32_t mm = IRDistance_Convert(sample, 0);
    for (uint32_t sensor = 1; sensor < 4; sensor++) {
      ASSERT_EQ(IRDistance_Convert(sample, sensor), mm)
          << "sample " << sample << ", sensor " << sensor;
    }
    // Equality is allowed because truncation gives neighbouring samples the same distance: 4094
    // and 4095 both read 68.
    ASSERT_LE(mm, previous) << "sample " << sample;
    previous = mm;
  }
}

}  // namespace
