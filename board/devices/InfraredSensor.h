// The infrared distance sensor on ADC0 channel 3: its output voltage rises as
// the target comes nearer. With a 3.3 V full scale the curve is
//   counts = 159 + 268130 / distance_mm,   volts = counts / 4095 * 3.3,
// so at 800 mm it gives 494 counts and with no target it settles at 159
// (0.128 V). Near targets saturate at 3.3 V. On top of the curve: optional
// mains ripple (a sine at 60 Hz by default) and Gaussian noise drawn from a
// seeded generator as a pure function of time, so runs repeat exactly.
#pragma once

#include <cstdint>
#include <limits>
#include <map>

#include "chip/AnalogInput.h"

namespace vb {

class InfraredSensor : public AnalogInput {
 public:
  enum class Shape { Step, Linear };  // how distance moves between scheduled points
  static constexpr double kNoTarget = std::numeric_limits<double>::infinity();
  static constexpr double kFullScale = 3.3;

  static double counts_at(double distance_mm);  // unclamped
  static double volts_at(double distance_mm);   // clamped to 0..3.3 V

  explicit InfraredSensor(double distance_mm = 300.0) : initial_mm_(distance_mm) {}

  // This distance from now on, forgetting any scheduled points.
  void set_distance(double mm);
  // The distance is `mm` at `at`; between points it steps or moves linearly.
  void set_distance_at(Picos at, double mm) { points_[at] = mm; }
  void set_shape(Shape shape) { shape_ = shape; }
  void set_ripple(double amplitude_volts, double hz = 60.0);
  void set_noise(double sigma_volts, uint64_t seed);

  double distance_at(Picos at) const;
  double volts(Picos at) const override;

 private:
  double initial_mm_;
  std::map<Picos, double> points_;
  Shape shape_ = Shape::Step;
  double ripple_volts_ = 0.0, ripple_hz_ = 60.0;
  double noise_volts_ = 0.0;
  uint64_t noise_seed_ = 0;
};

}  // namespace vb
