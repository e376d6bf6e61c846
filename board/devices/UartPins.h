// A UART's two pins on the board. What the UART sends reaches the device on
// the far side only while the TX pin's PINCM gives the pad to the UART (its
// function number with the connection bit set); what the device sends reaches
// the UART only while the RX pin is given to it with the input buffer enabled
// (INENA). A frame passes or not as a whole, by the pins' setting when it starts.
#pragma once

#include "chip/Pads.h"
#include "chip/Uart.h"

namespace vb {

class UartPins {
 public:
  UartPins(const Pads& pads, Uart& uart, Pin tx, Pin rx, uint8_t function);
  UartPins(const UartPins&) = delete;
  UartPins& operator=(const UartPins&) = delete;

  // The device's ends: the line it listens on and the line it drives.
  SerialLine& to_device() { return to_device_; }
  SerialLine& from_device() { return from_device_; }

 private:
  SerialLine to_device_, from_device_;
};

}  // namespace vb
