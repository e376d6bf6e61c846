#include "devices/TfLunaProfile.h"

#include <iterator>

namespace vb {

DistanceProfile DistanceProfile::constant(double mm) { return script({{0, mm}}); }

DistanceProfile DistanceProfile::ramp(Picos start, double from_mm, Picos duration, double to_mm) {
  DistanceProfile p = script({{start, from_mm}, {start + duration, to_mm}});
  p.linear_ = true;
  return p;
}

DistanceProfile DistanceProfile::script(std::map<Picos, double> points) {
  DistanceProfile p;
  p.points_ = points.empty() ? std::map<Picos, double>{{0, 0.0}} : std::move(points);
  return p;
}

double DistanceProfile::at(Picos t) const {
  auto next = points_.upper_bound(t);
  if (next == points_.begin()) return next->second;
  auto last = std::prev(next);
  if (!linear_ || next == points_.end()) return last->second;
  double fraction = double(t - last->first) / double(next->first - last->first);
  return last->second + (next->second - last->second) * fraction;
}

}  // namespace vb
