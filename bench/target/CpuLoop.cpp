// A CPU-bound mix of integer arithmetic, loads and stores, branches and calls:
// each round fills a table from a pseudo-random sequence, folds it, and sorts
// a slice of it.
#include <cstdint>

#include "BenchFinish.h"

namespace {

constexpr unsigned kRounds = 48000;
constexpr unsigned kTableSize = 256;
constexpr unsigned kSortedSlice = 24;

uint32_t table[kTableSize];
volatile uint32_t result;  // keeps the work observable

[[gnu::noinline]] uint32_t next_random(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  return x ^ (x << 5);
}

[[gnu::noinline]] uint32_t fold(const uint32_t* values, unsigned count) {
  uint32_t sum = 0;
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t v = values[i];
    sum = (v & 1u) ? sum * 33u + v : sum + (v >> 3) - i;
  }
  return sum;
}

[[gnu::noinline]] void insertion_sort(uint32_t* values, unsigned count) {
  for (unsigned i = 1; i < count; ++i) {
    const uint32_t v = values[i];
    unsigned j = i;
    for (; j > 0 && values[j - 1] > v; --j) values[j] = values[j - 1];
    values[j] = v;
  }
}

}  // namespace

int main() {
  uint32_t seed = 0x2545F491u, total = 0;
  for (unsigned round = 0; round < kRounds; ++round) {
    for (auto& entry : table) entry = seed = next_random(seed);
    total += fold(table, kTableSize);
    insertion_sort(table + (round % (kTableSize - kSortedSlice)), kSortedSlice);
    total ^= table[round % kTableSize];
  }
  result = total;
  bench_finish();
}
