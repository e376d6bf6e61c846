// What the LaunchPad wires to the chip: switches S1 (PA18, to 3.3 V; the pin is
// pulled down) and S2 (PB21, to ground; pulled up), the LEDs, the infrared
// sensor on ADC0 channel 3 and a settable fixed voltage on every other channel.
#pragma once

#include <array>
#include <memory>

#include "chip/Adc.h"
#include "devices/Button.h"
#include "devices/InfraredSensor.h"
#include "devices/Led.h"
#include "devices/VoltageSource.h"

namespace vb {

class LaunchPadDevices {
 public:
  static constexpr unsigned kInfraredChannel = 3;
  enum LedIndex : unsigned { kLed1, kBlue, kRed, kGreen, kLedCount };

  LaunchPadDevices(Machine& machine, Pads& pads, Adc& adc);

  Button s1, s2;
  InfraredSensor infrared;
  std::array<VoltageSource, Adc::kChannels> fixed;  // fixed[3] is not wired
  std::array<Led, kLedCount> leds;
};

}  // namespace vb
