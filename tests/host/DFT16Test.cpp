// DFT16: integer 16-point transform scaled to amplitudes.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "dsp/DFT16.h"

namespace {

using Block = std::array<int32_t, 16>;

double angle(int m) { return 2.0 * std::numbers::pi * m / 16.0; }

// round(offset + amplitude * cos or sin(2 pi bin j / 16)) for j = 0..15.
Block sampled(double offset, double amplitude, int bin, bool sine) {
  Block x{};
  for (int j = 0; j < 16; j++) {
    double wave = sine ? std::sin(angle(bin * j)) : std::cos(angle(bin * j));
    x[j] = static_cast<int32_t>(std::lround(offset + amplitude * wave));
  }
  return x;
}

Block filled(int32_t value) {
  Block x;
  x.fill(value);
  return x;
}

Block alternating(int32_t amplitude) {
  Block x;
  for (int j = 0; j < 16; j++) x[j] = (j % 2 == 0) ? amplitude : -amplitude;
  return x;
}

struct Spectrum {
  Block re;
  Block im;
};

// Runs the transform into arrays prefilled with a marker, so that an entry
// left unwritten shows up.
Spectrum transform(Block x) {
  Spectrum out;
  out.re.fill(0x5A5A5A5A);
  out.im.fill(0x5A5A5A5A);
  DFT16(x.data(), out.re.data(), out.im.data());
  return out;
}

TEST(DFT16, TwiddlesAreRoundedQ12CosineAndMinusSine) {
  for (int m = 0; m < 16; m++) {
    EXPECT_EQ(ReW[m], std::lround(4096 * std::cos(angle(m)))) << "m = " << m;
    EXPECT_EQ(ImW[m], std::lround(-4096 * std::sin(angle(m)))) << "m = " << m;
  }
}

TEST(DFT16, KnownBlocks) {
  struct Case { std::string name; Block x; Block re; Block im; };
  Block zeroThenOnes = filled(1);
  zeroThenOnes[0] = 0;
  Block zeroThenMinusOnes = filled(-1);
  zeroThenMinusOnes[0] = 0;
  const Case cases[] = {
      {"constant 1000", filled(1000), {1000}, {}},
      {"cosine on bin 2", sampled(0, 1000, 2, false),
       {0, 0, 999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 999, 0}, {}},
      // The shift rounds small negative sums down to -1.
      {"1000 + 500 sine on bin 1", sampled(1000, 500, 1, true), {1000},
       {0, -501, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, -1, 0, 500}},
      {"0 then fifteen 1s", zeroThenOnes,
       {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {}},
      // The mean rounds toward minus infinity: -15 / 16 reads -1.
      {"0 then fifteen -1s", zeroThenMinusOnes, {-1}, {}},
      // Largest samples the 32-bit sums hold; bin 8 reads twice the amplitude.
      {"alternating +-32767", alternating(32767), {0, 0, 0, 0, 0, 0, 0, 0, 65534}, {}},
  };
  for (const Case& c : cases) {
    Spectrum out = transform(c.x);
    for (int k = 0; k < 16; k++) {
      EXPECT_EQ(out.re[k], c.re[k]) << c.name << ", ReX[" << k << "]";
      EXPECT_EQ(out.im[k], c.im[k]) << c.name << ", ImX[" << k << "]";
    }
  }
}

// Against a floating-point DFT: Q12 rounding and the final shift keep each
// bin within 1.25 of the exact scaled value for samples up to +-1000.
TEST(DFT16, AgreesWithFloatingPointTransform) {
  std::mt19937 random(16);
  std::uniform_int_distribution<int32_t> sample(-1000, 1000);
  for (int block = 0; block < 200; block++) {
    Block x;
    for (int32_t& v : x) v = sample(random);
    Spectrum out = transform(x);
    for (int k = 0; k < 16; k++) {
      double re = 0, im = 0;
      for (int j = 0; j < 16; j++) {
        re += x[j] * std::cos(angle(k * j));
        im -= x[j] * std::sin(angle(k * j));
      }
      double scale = (k == 0) ? 1.0 / 16 : 2.0 / 16;
      ASSERT_NEAR(out.re[k], re * scale, 1.25) << "block " << block << ", bin " << k;
      ASSERT_NEAR(out.im[k], im * scale, 1.25) << "block " << block << ", bin " << k;
    }
  }
}

}  // namespace
