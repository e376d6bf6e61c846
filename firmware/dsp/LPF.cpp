// LPF: notch, median, running-average initialisation and integer square root.
// Integer-only with a fixed amount of work per call, so the filters can run
// inside interrupt handlers.
#include "LPF.h"
#include "LPF_TestHooks.h"

int32_t mx7[7];
int32_t f7[7];

int32_t x7[16];
int32_t Size7;
uint32_t I7;
int32_t LPFSum7;

namespace {

// Notch history, private to Filter. Each value is stored at n and at n-3, so
// with n in 3..5 the entries n-1 and n-2 hold the two previous values and no
// index wraps inside the computation.
struct NotchState {
  int32_t x[6];  // last three inputs, twice
  int32_t y[6];  // last three outputs, twice
  uint32_t n = 3;  // newest entry
};
constinit NotchState notch{};

// Coefficients scaled by 256: zeros at 2*256*cos(60 Hz / 1 kHz * 2 pi) = 476,
// poles at radius^2 * 256 = 251 and 2*r*cos * 256 = 471, which narrows the notch.
constexpr int32_t kUnity = 256;
constexpr int32_t kZeroCos = 476;
constexpr int32_t kPoleCos = 471;
constexpr int32_t kPoleRadius2 = 251;
constexpr int32_t kHalf = kUnity / 2;

constexpr uint32_t kMedianWidth = 5;
constexpr int32_t kMaxWindow7 = 16;

constexpr uint32_t kNewtonSteps = 16;
// Largest s for which t*t + s never leaves 32 bits during the iteration.
constexpr uint32_t kNewtonLimit = 655309;

// Index of the largest still-flagged window entry; the lowest index wins ties.
uint32_t largestCandidate() {
  uint32_t best = kMedianWidth;
  for (uint32_t i = 0; i < kMedianWidth; i++) {
    if (f7[i] != 0 && (best == kMedianWidth || mx7[i] > mx7[best])) {
      best = i;
    }
  }
  return best;
}

// Unsigned division as the target's run-time library performs it: 0/0 is 0.
// t reaches 0 only for s = 0, where the numerator is 0 as well.
uint32_t quotient(uint32_t numerator, uint32_t divisor) {
  return divisor == 0 ? 0 : numerator / divisor;
}

// Fixed 16 Newton steps from s/10 + 1; where s + 1 is a perfect square the
// steps alternate between two values and the sixteenth is kept.
uint32_t newtonRoot(uint32_t s) {
  uint32_t t = s / 10 + 1;
  for (uint32_t i = 0; i < kNewtonSteps; i++) {
    t = quotient(t * t + s, t) / 2;
  }
  return t;
}

// Digit-by-digit root: two bits of s per step, shifts and subtractions only.
uint32_t bitwiseRoot(uint32_t s) {
  uint32_t root = 0;
  for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
    if (s >= root + bit) {
      s -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}

}  // namespace

int32_t Filter(int32_t data) {
  auto& [x, y, n] = notch;
  n = (n == 5) ? 3 : n + 1;
  x[n] = data;
  x[n - 3] = data;
  int32_t sum = kUnity * (x[n] + x[n - 2]) - kZeroCos * x[n - 1] +
                kPoleCos * y[n - 1] - kPoleRadius2 * y[n - 2] + kHalf;
  y[n] = sum / kUnity;  // truncates toward zero, unlike a shift
  y[n - 3] = y[n];
  return y[n];
}

int32_t Median5(int32_t x) {
  for (uint32_t i = kMedianWidth - 1; i > 0; i--) {
    mx7[i] = mx7[i - 1];
  }
  mx7[0] = x;
  for (uint32_t i = 0; i < kMedianWidth; i++) {
    f7[i] = 1;
  }
  f7[largestCandidate()] = 0;
  f7[largestCandidate()] = 0;
  return mx7[largestCandidate()];
}

void LPF_Init7(int32_t initial, int32_t size) {
  if (size > kMaxWindow7) {
    size = kMaxWindow7;
  }
  Size7 = size;
  I7 = static_cast<uint32_t>(size - 1);
  LPFSum7 = initial * size;
  for (int32_t i = 0; i < size; i++) {
    x7[i] = initial;
  }
}

uint32_t sqrt2(uint32_t s) {
  // Above 655309 t*t would overflow, so the exact floor(sqrt(s)) is returned.
  return s <= kNewtonLimit ? newtonRoot(s) : bitwiseRoot(s);
}

void LPF_ResetForTest() {
  notch = NotchState{};
  for (int32_t& entry : mx7) entry = 0;
  for (int32_t& flag : f7) flag = 0;
  for (int32_t& entry : x7) entry = 0;
  Size7 = 0;
  I7 = 0;
  LPFSum7 = 0;
}
