// The MSPM0G3507 as the board sees it: every peripheral model mapped at its
// base address with its interrupt line wired, the clock tree, the pads, and
// the LaunchPad's devices on them. One Chip per Machine; the Machine must
// outlive it.
#pragma once

#include <memory>

#include "chip/Adc.h"
#include "chip/ClockTree.h"
#include "chip/Gpio.h"
#include "chip/Iomux.h"
#include "chip/Pads.h"
#include "chip/Sysctl.h"
#include "chip/Timg.h"
#include "chip/Uart.h"
#include "chip/Vref.h"
#include "devices/LaunchPadDevices.h"
#include "devices/LcdWiring.h"
#include "devices/SerialPeer.h"
#include "devices/TfLuna.h"

namespace vb {

// NVIC interrupt numbers of the modelled blocks.
constexpr unsigned kIrqGroup1 = 1, kIrqTimg8 = 2, kIrqAdc0 = 4, kIrqUart2 = 14, kIrqUart0 = 15, kIrqTimg7 = 20,
                   kIrqTimg12 = 21;

class Chip {
 public:
  explicit Chip(Machine& machine);
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  // Every model back to its power-on state (a system reset); devices keep theirs.
  void reset();

  // --- Models ---
  ClockTree& clocks() { return clocks_; }
  Sysctl& sysctl() { return sysctl_; }
  Pads& pads() { return pads_; }
  Iomux& iomux() { return iomux_; }
  Gpio& gpio(Port port) { return port == Port::A ? gpioa_ : gpiob_; }
  Timg& timg7() { return timg7_; }
  Timg& timg8() { return timg8_; }
  Timg& timg12() { return timg12_; }
  Adc& adc() { return adc_; }
  Vref& vref() { return vref_; }
  Uart& uart0() { return uart0_; }
  Uart& uart2() { return uart2_; }

  // --- Devices and stimuli ---
  Button& s1() { return devices_.s1; }
  Button& s2() { return devices_.s2; }
  InfraredSensor& infrared() { return devices_.infrared; }
  // The fixed voltage on an ADC0 channel other than the infrared sensor's.
  VoltageSource& channel_voltage(unsigned channel) { return devices_.fixed.at(channel); }
  const Led& led(LaunchPadDevices::LedIndex index) const { return devices_.leds.at(index); }
  // The terminal at the other end of UART0 (115200 8N1) and whatever is
  // connected to UART2 (silent until a device model drives it).
  SerialPeer& console() { return console_; }
  const SerialPeer& console() const { return console_; }
  SerialPeer& uart2_peer() { return uart2_peer_; }
  TfLuna& lidar() { return lidar_; }
  LcdWiring& lcd() { return lcd_; }

 private:
  void map_models();
  void wire_interrupts();

  Machine& machine_;
  ClockTree clocks_;
  Sysctl sysctl_;
  Pads pads_;
  Iomux iomux_;
  Gpio gpioa_, gpiob_;
  Timg timg7_, timg8_, timg12_;
  Vref vref_;
  Adc adc_;
  AdcResultAlias adc_alias_;
  Uart uart0_, uart2_;
  LaunchPadDevices devices_;
  SerialPeer console_, uart2_peer_;
  LcdWiring lcd_{machine_, pads_, iomux_, clocks_};  // SPI1 and the ST7735 panel on its pins
  TfLuna lidar_{machine_, uart2_peer_};  // declared after the peer it listens on, so destroyed first
};

}  // namespace vb
