// sqrt2: fixed-step Newton root up to 655309, exact root above.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "dsp/LPF.h"

namespace {

constexpr uint32_t kNewtonLimit = 655309;

uint32_t floorSqrt(uint64_t s) {
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(s)));
  while (r * r > s) r--;
  while ((r + 1) * (r + 1) <= s) r++;
  return static_cast<uint32_t>(r);
}

TEST(Sqrt2, KnownValues) {
  struct Case { uint32_t s; uint32_t root; };
  const Case cases[] = {
      {0, 0},   {1, 1},   {2, 1},     {4, 2},      {16, 4},      {99, 10},
      {100, 10}, {1000, 31}, {1000000, 1000},
      // s + 1 a perfect square: the 16th step of an alternation.
      {3, 1},   {8, 3},   {15, 3},    {24, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sqrt2(c.s), c.root) << "s = " << c.s;
  }
}

TEST(Sqrt2, NewtonRangeGivesTheFloorRootOrAnAlternate) {
  for (uint32_t s = 0; s <= kNewtonLimit; s++) {
    uint32_t root = floorSqrt(s);
    uint32_t result = sqrt2(s);
    bool alternates = uint64_t{root + 1} * (root + 1) == uint64_t{s} + 1;
    if (alternates) {
      ASSERT_TRUE(result == root || result == root + 1) << "s = " << s;
    } else {
      ASSERT_EQ(result, root) << "s = " << s;
    }
  }
}

TEST(Sqrt2, AboveTheNewtonRangeIsExact) {
  // Just past the limit, where squares formed modulo 2^32 would collapse.
  for (uint32_t s = kNewtonLimit + 1; s <= kNewtonLimit + 10; s++) {
    EXPECT_EQ(sqrt2(s), floorSqrt(s)) << "s = " << s;
  }
  EXPECT_EQ(sqrt2(UINT32_MAX), 65535u);
  // Every perfect square in the range and its neighbours.
  for (uint64_t m = 810; m <= 65535; m++) {
    for (uint64_t s = m * m - 1; s <= m * m + 1; s++) {
      ASSERT_EQ(sqrt2(static_cast<uint32_t>(s)), floorSqrt(s)) << "s = " << s;
    }
  }
  // A dense sample of the rest.
  for (uint64_t s = kNewtonLimit + 1; s <= UINT32_MAX; s += 4099) {
    ASSERT_EQ(sqrt2(static_cast<uint32_t>(s)), floorSqrt(s)) << "s = " << s;
  }
}

}  // namespace
