/*
 * Builds the board's devices on their pins and connects a voltage source to each ADC channel.
 */
#include "devices/LaunchPadDevices.h"

namespace vb {

// The leds entries must follow LedIndex order: leds[kRed] is PB26.
LaunchPadDevices::LaunchPadDevices(Machine& machine, Pads& pads, Adc& adc)
    : s1(machine, pads, PA(18), true, "S1"),
      s2(machine, pads, PB(21), false, "S2"),
      leds{Led(pads, PA(0), true, "LED1"), Led(pads, PB(22), false, "LED2 blue"), Led(pads, PB(26), false, "LED2 red"),
           Led(pads, PB(27), false, "LED2 green")} {
  // The cast gives both branches a common pointer type.
  for (unsigned channel = 0; channel < Adc::kChannels; ++channel)
    adc.connect(channel, channel == kInfraredChannel ? static_cast<const AnalogInput*>(&infrared) : &fixed[channel]);
}

}  // namespace vb
