// A voltage on an ADC input that steps to new values at given times.
#pragma once

#include <map>

#include "chip/AnalogInput.h"

namespace vb {

class VoltageSource : public AnalogInput {
 public:
  explicit VoltageSource(double volts = 0.0) : initial_(volts) {}

  // This voltage from now on, forgetting any scheduled steps.
  void set(double volts) {
    steps_.clear();
    initial_ = volts;
  }
  // Steps to `volts` at simulated time `at`.
  void set_at(Picos at, double volts) { steps_[at] = volts; }

  double volts(Picos at) const override {
    auto after = steps_.upper_bound(at);
    return after == steps_.begin() ? initial_ : std::prev(after)->second;
  }

 private:
  double initial_;
  std::map<Picos, double> steps_;
};

}  // namespace vb
