// The board around the chip: the LaunchPad's switches, LEDs and analog inputs,
// the terminal on UART0's pins (PA10 TX, PA11 RX), the TF-Luna lidar on
// UART2's pins (PB17 TX, PB18 RX) and the ST7735 LCD on SPI1's pins. Every
// device reaches the chip through its pads, so a pin given to the wrong
// function cuts the device off as it would on the desk.
#pragma once

#include "chip/Chip.h"
#include "devices/LaunchPadDevices.h"
#include "devices/LcdWiring.h"
#include "devices/SerialPeer.h"
#include "devices/TfLuna.h"
#include "devices/UartPins.h"

namespace vb {

class LaunchPad {
 public:
  static constexpr Pin kConsoleTx = PA(10), kConsoleRx = PA(11), kLidarTx = PB(17), kLidarRx = PB(18);
  static constexpr uint8_t kUartFunction = 2;  // UART0 on PA10/PA11, UART2 on PB17/PB18

  LaunchPad(Machine& machine, Chip& chip);
  LaunchPad(const LaunchPad&) = delete;
  LaunchPad& operator=(const LaunchPad&) = delete;

  Button& s1() { return devices_.s1; }
  Button& s2() { return devices_.s2; }
  InfraredSensor& infrared() { return devices_.infrared; }
  // The fixed voltage on an ADC0 channel other than the infrared sensor's.
  VoltageSource& channel_voltage(unsigned channel) { return devices_.fixed.at(channel); }
  const Led& led(LaunchPadDevices::LedIndex index) const { return devices_.leds.at(index); }
  // The terminal on UART0 (115200 8N1) and what is connected to UART2.
  SerialPeer& console() { return console_; }
  const SerialPeer& console() const { return console_; }
  SerialPeer& uart2_peer() { return uart2_peer_; }
  TfLuna& lidar() { return lidar_; }
  LcdWiring& lcd() { return lcd_; }

 private:
  LaunchPadDevices devices_;
  UartPins console_pins_, lidar_pins_;
  SerialPeer console_, uart2_peer_;
  LcdWiring lcd_;
  TfLuna lidar_;  // declared after the peer it listens on, so destroyed first
};

}  // namespace vb
