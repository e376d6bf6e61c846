// The board's LCD: the ST7735 module on SPI1's pins. SCLK (PB9), PICO (PB8)
// and CS0 (PB6) reach the module only while IOMUX gives those pads to SPI1
// (function 3 with the connection bit); CS0 is driven onto PB6 then. D/C is
// PB16 and RESX is PB15, plain GPIO outputs.
#pragma once

#include "chip/Pads.h"
#include "chip/Spi.h"
#include "devices/St7735.h"

namespace vb {

class LcdWiring {
 public:
  static constexpr Pin kChipSelect = PB(6), kPico = PB(8), kSclk = PB(9), kDataCommand = PB(16), kReset = PB(15);
  static constexpr uint8_t kSpiFunction = 3;

  LcdWiring(Machine& machine, Pads& pads, Spi& spi);
  ~LcdWiring() { pads_.remove_listener(reset_listener_); }
  LcdWiring(const LcdWiring&) = delete;
  LcdWiring& operator=(const LcdWiring&) = delete;

  Spi& spi1() { return spi_; }
  St7735& panel() { return panel_; }

 private:
  bool routed_to_spi(Pin pin) const { return pads_.routes_output(pin, kSpiFunction); }
  void deliver(const SpiFrame& frame);

  Pads& pads_;
  Spi& spi_;
  St7735 panel_;
  int reset_listener_;
};

}  // namespace vb
