// Where the lidar's target is over simulated time, in millimetres: a constant
// distance, a ramp from one distance to another over a time (holding the end
// distance afterwards), or a script of (time, distance) points that holds
// each point's distance until the next one.
#pragma once

#include <map>

#include "core/Machine.h"

namespace vb {

class DistanceProfile {
 public:
  static DistanceProfile constant(double mm);
  static DistanceProfile ramp(Picos start, double from_mm, Picos duration, double to_mm);
  // Before the first point the first point's distance holds.
  static DistanceProfile script(std::map<Picos, double> points);

  double at(Picos t) const;

 private:
  std::map<Picos, double> points_;
  bool linear_ = false;  // between points: move linearly rather than step
};

}  // namespace vb
