// An LED on a pin. LED1 on PA0 hangs from 3.3 V and lights when the pin sinks
// (active low); the RGB LED's blue, red and green on PB22, PB26 and PB27 light
// when their pin is high.
#pragma once

#include <string>

#include "chip/Pads.h"

namespace vb {

class Led {
 public:
  Led(const Pads& pads, Pin pin, bool active_low, std::string name)
      : pads_(pads), pin_(pin), active_low_(active_low), name_(std::move(name)) {}

  bool on() const { return pads_.level(pin_) == (active_low_ ? PinLevel::Low : PinLevel::High); }
  Pin pin() const { return pin_; }
  const std::string& name() const { return name_; }

 private:
  const Pads& pads_;
  Pin pin_;
  bool active_low_;
  std::string name_;
};

}  // namespace vb
