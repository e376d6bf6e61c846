// LPF_Init7: state of the running-average filter.
#include <cstdint>

#include "FreshFilters.h"
#include "dsp/LPF.h"

namespace {

class RunningAverageInit : public FreshFilters {};

TEST_F(RunningAverageInit, FillsTheWindowAndCapsItsSizeAt16) {
  struct Case { int32_t initial; int32_t size; int32_t recordedSize; };
  const Case cases[] = {
      {500, 7, 7},   // the lidar consumer's call
      {-3, 1, 1},
      {250, 16, 16},
      {100, 17, 16},
      {9, 1000, 16},
  };
  // Entries past the recorded size must still hold this value, which exposes a fill that runs too
  // far. The window is reset before each case, or a longer earlier fill would be left in those
  // entries.
  const int32_t untouched = 0x5A5A5A5A;
  for (const Case& c : cases) {
    for (int32_t& entry : x7) entry = untouched;
    LPF_Init7(c.initial, c.size);
    EXPECT_EQ(Size7, c.recordedSize) << "size " << c.size;
    EXPECT_EQ(I7, static_cast<uint32_t>(c.recordedSize - 1)) << "size " << c.size;
    // The sum follows the capped size: size 17 with 100 gives 1600, not 1700.
    EXPECT_EQ(LPFSum7, c.initial * c.recordedSize) << "size " << c.size;
    for (int32_t i = 0; i < 16; i++) {
      int32_t expected = i < c.recordedSize ? c.initial : untouched;
      EXPECT_EQ(x7[i], expected) << "size " << c.size << ", entry " << i;
    }
  }
}

}  // namespace
