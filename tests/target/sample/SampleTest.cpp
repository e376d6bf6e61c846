// The ground every other on-board test stands on: the reset code prepared
// RAM and ran the static constructors, the compiler's run-time helpers
// divide correctly, memory reads back what was written, and the core's
// SysTick counts.
#include <stdint.h>
#include <string.h>

#include "BoardTest.h"
#include "mspm0g3507.h"

namespace {

// .data: the reset code copies these from their image in flash.
uint32_t initialised_word = 0x12345678u;
int16_t initialised_table[4] = {-1, 2, -3, 4};

// .bss: the reset code clears these.
uint32_t zeroed_words[64];

// Not a constant: the value exists only if the constructor runs.
uint32_t seven_times(uint32_t x) {
  volatile uint32_t factor = 7;
  return factor * x;
}
struct Constructed {
  uint32_t value;
  Constructed() : value(seven_times(6)) {}
};
Constructed constructed;

}  // namespace

BOARD_TEST(initialised_data_was_copied) {
  CHECK_EQ(initialised_word, 0x12345678u);
  CHECK_EQ(initialised_table[0], -1);
  CHECK_EQ(initialised_table[3], 4);
  initialised_word += 1;  // and it is writable RAM, not flash
  CHECK_EQ(initialised_word, 0x12345679u);
}

BOARD_TEST(bss_was_zeroed) {
  uint32_t nonzero = 0;
  for (uint32_t word : zeroed_words) nonzero += word != 0;
  CHECK_EQ(nonzero, 0u);
}

BOARD_TEST(static_constructor_ran) { CHECK_EQ(constructed.value, 42u); }

// The Cortex-M0+ has no divide instruction: these go through libgcc.
BOARD_TEST(unsigned_division) {
  volatile uint32_t n = 1000003u, d = 7u;
  CHECK_EQ(n / d, 142857u);
  CHECK_EQ(n % d, 4u);
  volatile uint32_t big = 0xFFFFFFFFu, one = 1u;
  CHECK_EQ(big / one, 0xFFFFFFFFu);
}

BOARD_TEST(signed_division_truncates_towards_zero) {
  volatile int32_t n = -100, d = 7;
  CHECK_EQ(n / d, -14);
  CHECK_EQ(n % d, -2);
  volatile int32_t most_negative = INT32_MIN, minus_two = -2;
  CHECK_EQ(most_negative / minus_two, 1073741824);
}

BOARD_TEST(division_64_bit) {
  volatile uint64_t n = 0xFFFFFFFFFFFFFFFFull, d = 10u;
  CHECK_EQ(n / d, 1844674407370955161ull);
  CHECK_EQ(n % d, 5u);
  volatile int64_t s = -9000000000000000007ll, t = 1000000000ll;
  CHECK_EQ(s / t, -9000000000ll);
  CHECK_EQ(s % t, -7);
}

// Byte stores read back as words, little-endian, across a whole kilobyte.
BOARD_TEST(memory_fill_reads_back) {
  static uint32_t block[256];
  volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(block);
  for (uint32_t i = 0; i < sizeof block; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  uint32_t mismatches = 0;
  for (uint32_t w = 0; w < 256; ++w) {
    uint32_t expected = 0;
    for (uint32_t b = 0; b < 4; ++b) expected |= static_cast<uint32_t>(static_cast<uint8_t>((4 * w + b) * 7 + 1)) << (8 * b);
    mismatches += block[w] != expected;
  }
  CHECK_EQ(mismatches, 0u);

  memset(block, 0xA5, sizeof block);
  static uint32_t copy[256];
  memcpy(copy, block, sizeof block);
  CHECK_EQ(copy[0], 0xA5A5A5A5u);
  CHECK_EQ(copy[255], 0xA5A5A5A5u);
  CHECK_EQ(memcmp(copy, block, sizeof block), 0);
}

BOARD_TEST(systick_counts_down) {
  SysTick->LOAD = 0x00FFFFFFu;
  SysTick->VAL = 0;
  SysTick->CTRL = 0x5;  // enable, core clock, no interrupt
  const uint32_t first = SysTick->VAL;
  for (int i = 0; i < 100; ++i) asm volatile("");
  const uint32_t later = SysTick->VAL;
  SysTick->CTRL = 0;
  CHECK(first <= 0x00FFFFFFu);
  CHECK(later < first);
  CHECK(first - later > 100u);  // the loop takes more than one cycle per pass
}
