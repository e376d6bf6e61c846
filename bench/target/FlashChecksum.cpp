// The work of a background checksum thread: the sum of every 32-bit word of
// the 128 KB flash, again and again.
#include <cstdint>

#include "BenchFinish.h"

namespace {

constexpr unsigned kPasses = 3000;
constexpr uintptr_t kFlashBase = 0;
constexpr unsigned kFlashWords = 128u * 1024u / 4u;

volatile uint32_t result;

[[gnu::noinline]] uint32_t flash_sum() {
  // Volatile: reads of address 0 must happen, and the compiler must not hoist them.
  const volatile uint32_t* word = reinterpret_cast<const volatile uint32_t*>(kFlashBase);
  uint32_t sum = 0;
  for (unsigned i = 0; i < kFlashWords; ++i) sum += word[i];
  return sum;
}

}  // namespace

int main() {
  uint32_t total = 0;
  for (unsigned pass = 0; pass < kPasses; ++pass) total += flash_sum();
  result = total;
  bench_finish();
}
