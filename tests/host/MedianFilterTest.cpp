// Median5: five-point median of the lidar distances.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "FreshFilters.h"
#include "dsp/LPF.h"

namespace {

class MedianFilter : public FreshFilters {};

// Median of the last five inputs, with zeros standing in for inputs not yet seen.
class ReferenceMedian {
 public:
  int32_t push(int32_t x) {
    window_.push_front(x);
    window_.pop_back();
    std::array<int32_t, 5> sorted;
    std::copy(window_.begin(), window_.end(), sorted.begin());
    std::nth_element(sorted.begin(), sorted.begin() + 2, sorted.end());
    return sorted[2];
  }

 private:
  std::deque<int32_t> window_ = std::deque<int32_t>(5, 0);
};

TEST_F(MedianFilter, SequencesFromStartUp) {
  struct Case { std::vector<int32_t> inputs; std::vector<int32_t> outputs; };
  const Case cases[] = {
      // Positive inputs: two zeros first, then 30 as the median of all five.
      {{10, 50, 20, 40, 30}, {0, 0, 10, 20, 30}},
      // The zeros of the empty window take part until pushed out.
      {{-5, -5, -5, -5}, {0, 0, -5, -5}},
      // Equal values are each counted once.
      {{3, 3, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    LPF_ResetForTest();
    for (size_t i = 0; i < c.inputs.size(); i++) {
      EXPECT_EQ(Median5(c.inputs[i]), c.outputs[i]) << "call " << i + 1;
    }
  }
}

TEST_F(MedianFilter, SingleOutlierNeverReachesTheOutput) {
  const int32_t base = 700;
  const int32_t outliers[] = {100000, -100000, INT32_MAX, INT32_MIN, 0};
  for (int32_t outlier : outliers) {
    LPF_ResetForTest();
    for (int i = 0; i < 4; i++) Median5(base);
    EXPECT_EQ(Median5(base), base);
    EXPECT_EQ(Median5(outlier), base) << "outlier " << outlier;
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(Median5(base), base) << "outlier " << outlier << ", after " << i;
    }
  }
}

TEST_F(MedianFilter, MatchesTheTrueMedianOverRandomInputs) {
  struct Range { int32_t low; int32_t high; };
  // A narrow range forces many ties; the full range has both extremes.
  const Range ranges[] = {{-3, 3}, {0, 8000}, {INT32_MIN, INT32_MAX}};
  std::mt19937 random(20240611);
  for (const Range& range : ranges) {
    LPF_ResetForTest();
    ReferenceMedian reference;
    std::uniform_int_distribution<int32_t> value(range.low, range.high);
    for (int i = 0; i < 5000; i++) {
      int32_t x = value(random);
      ASSERT_EQ(Median5(x), reference.push(x))
          << "input " << i << " in [" << range.low << ", " << range.high << "]";
    }
  }
}

}  // namespace
