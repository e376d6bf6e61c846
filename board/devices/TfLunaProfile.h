// Where the lidar's target is over simulated time, in millimetres: a constant
// distance, a ramp from one distance to another over a time (holding the end
// distance afterwards), a script of (time, distance) points that holds each
// point's distance until the next one, or a sweep that moves back and forth
// between two distances for ever.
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
  // A triangle wave: near_mm at `start` and at every period after it, far_mm
  // half a period in, linear in between; near_mm before `start`.
  static DistanceProfile sweep(Picos start, double near_mm, double far_mm, Picos period);

  double at(Picos t) const;

 private:
  Picos folded(Picos t) const;

  std::map<Picos, double> points_;
  bool linear_ = false;  // between points: move linearly rather than step
  Picos period_ = 0;     // nonzero: the points repeat with this period from the first one
};

}  // namespace vb
