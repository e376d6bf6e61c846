/*
 * Evaluates a distance from a sorted map of time points. Every factory builds on script(), then
 * ramp() and sweep() turn on interpolation and sweep() adds a period; at() folds the time first
 * and then looks between neighbouring points.
 */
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
  // Never left empty, because folded() and at() dereference the first point.
  p.points_ = points.empty() ? std::map<Picos, double>{{0, 0.0}} : std::move(points);
  return p;
}

DistanceProfile DistanceProfile::sweep(Picos start, double near_mm, double far_mm, Picos period) {
  if (period == 0) return constant(near_mm);
  DistanceProfile p = script({{start, near_mm}, {start + period / 2, far_mm}, {start + period, near_mm}});
  p.linear_ = true;
  p.period_ = period;
  return p;
}

// A repeating profile's time mapped into its first period.
Picos DistanceProfile::folded(Picos t) const {
  const Picos start = points_.begin()->first;
  if (period_ == 0 || t <= start) return t;
  // With start 100 and period 40, time 190 becomes 100 + 90 % 40 = 110.
  return start + (t - start) % period_;
}

double DistanceProfile::at(Picos t) const {
  t = folded(t);
  // The first point strictly after t, so next and last differ in time and the division below
  // cannot be by zero.
  auto next = points_.upper_bound(t);
  if (next == points_.begin()) return next->second;
  auto last = std::prev(next);
  if (!linear_ || next == points_.end()) return last->second;
  double fraction = double(t - last->first) / double(next->first - last->first);
  return last->second + (next->second - last->second) * fraction;
}

}  // namespace vb
