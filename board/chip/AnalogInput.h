// Something that puts a voltage on an ADC input. The ADC asks for the voltage
// at the end of its sample window; sources are functions of simulated time, so
// the same stimuli give the same samples however often they are read.
#pragma once

#include "core/Machine.h"

namespace vb {

class AnalogInput {
 public:
  virtual ~AnalogInput() = default;
  virtual double volts(Picos at) const = 0;
};

}  // namespace vb
