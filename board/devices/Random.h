// Deterministic randomness for stimuli: SplitMix64, the same stream from the
// same seed on every platform (no standard-library distributions, whose
// output differs between implementations).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace vb {

constexpr uint64_t mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class SplitMix64 {
 public:
  // The seed is scrambled first: the stream walks a counter, and counters
  // started at nearby seeds would give the same stream a few values apart.
  explicit SplitMix64(uint64_t seed) : state_(mix64(seed ^ 0x6A09E667F3BCC909ull)) {}
  uint64_t next() { return mix64(state_++ * 0x9E3779B97F4A7C15ull); }
  double uniform() { return double(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  uint64_t below(uint64_t n) { return n ? next() % n : 0; }

 private:
  uint64_t state_;
};

// A standard normal value that depends only on (seed, key): noise that is a
// pure function of time.
inline double gaussian_at(uint64_t seed, uint64_t key) {
  uint64_t a = mix64(seed ^ mix64(key));
  uint64_t b = mix64(a ^ 0xD1B54A32D192ED03ull);
  double u1 = (double(a >> 11) + 1.0) * 0x1.0p-53;  // (0, 1]
  double u2 = double(b >> 11) * 0x1.0p-53;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace vb
