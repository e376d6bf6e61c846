/*
 * Computes the sensor voltage for a given time: distance_at picks the distance from the scheduled
 * points, volts_at maps it through the curve, and volts adds ripple and noise. Reading changes no
 * state, so times may be queried in any order.
 */
#include "devices/InfraredSensor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "devices/Random.h"

namespace vb {

namespace {
constexpr double kOffsetCounts = 159.0;
constexpr double kCountMillimetres = 268130.0;
constexpr double kMaxCounts = 4095.0;
constexpr double kPicosPerSecond = 1e12;
}  // namespace

double InfraredSensor::counts_at(double distance_mm) {
  if (distance_mm <= 0.0) return std::numeric_limits<double>::infinity();
  return kOffsetCounts + kCountMillimetres / distance_mm;
}

double InfraredSensor::volts_at(double distance_mm) {
  // Clamping before scaling turns the infinite count of a zero or negative distance into full
  // scale.
  return std::min(counts_at(distance_mm), kMaxCounts) / kMaxCounts * kFullScale;
}

void InfraredSensor::set_distance(double mm) {
  points_.clear();
  initial_mm_ = mm;
}

void InfraredSensor::set_ripple(double amplitude_volts, double hz) {
  ripple_volts_ = amplitude_volts;
  ripple_hz_ = hz;
}

void InfraredSensor::set_noise(double sigma_volts, uint64_t seed) {
  noise_volts_ = sigma_volts;
  noise_seed_ = seed;
}

double InfraredSensor::distance_at(Picos at) const {
  auto next = points_.upper_bound(at);
  // Before the first point, or with none, the initial distance holds.
  if (next == points_.begin()) return initial_mm_;
  auto last = std::prev(next);
  if (shape_ == Shape::Step || next == points_.end()) return last->second;
  // Interpolating with an infinite endpoint would give infinity or NaN.
  if (std::isinf(last->second) || std::isinf(next->second)) return last->second;  // "no target" steps
  // With 300 mm at 0 and 500 mm at 100, time 25 gives 0.25 and 350 mm.
  double fraction = double(at - last->first) / double(next->first - last->first);
  return last->second + (next->second - last->second) * fraction;
}

double InfraredSensor::volts(Picos at) const {
  double v = volts_at(distance_at(at));
  if (ripple_volts_ != 0.0)
    v += ripple_volts_ * std::sin(2.0 * std::numbers::pi * ripple_hz_ * (double(at) / kPicosPerSecond));
  if (noise_volts_ != 0.0) v += noise_volts_ * gaussian_at(noise_seed_, at);
  return std::clamp(v, 0.0, kFullScale);
}

}  // namespace vb
