// The generator behind --lidar-seed (and the buttons' bounce): the same seed
// gives the same stream, and different seeds give streams that are not one
// another shifted by a few values, as counters started at nearby seeds were.
#include "devices/Random.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace vb {
namespace {

std::vector<uint64_t> stream(uint64_t seed, size_t count) {
  SplitMix64 random(seed);
  std::vector<uint64_t> values(count);
  for (uint64_t& value : values) value = random.next();
  return values;
}

TEST(LidarSeed, TheSameSeedRepeats) { EXPECT_EQ(stream(77, 100), stream(77, 100)); }

// Streams of nearby seeds, and of the seeds the corruption's users pick, share
// no value in their first thousand: none is a shifted copy of another.
TEST(LidarSeed, SeedsGiveIndependentStreams) {
  std::vector<uint64_t> seeds;
  for (uint64_t seed = 0; seed < 100; ++seed) seeds.push_back(seed);
  for (uint64_t seed : {uint64_t{1} << 32, ~uint64_t{0}, ~uint64_t{0} - 1}) seeds.push_back(seed);
  std::unordered_set<uint64_t> seen;
  for (uint64_t seed : seeds)
    for (uint64_t value : stream(seed, 1000)) EXPECT_TRUE(seen.insert(value).second) << "seed " << seed;
}

}  // namespace
}  // namespace vb
