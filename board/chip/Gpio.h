// GPIOA / GPIOB: the output latch and its enable (with atomic set, clear and
// toggle registers), the live inputs (DIN) and edge detection into RIS per
// POLARITY (1 rising, 2 falling, 3 both). The byte-lane, filter and wake
// registers are not modelled and stop the run.
#pragma once

#include "chip/ChipPeripheral.h"
#include "chip/CpuInt.h"
#include "chip/Pads.h"

namespace vb {

class Gpio : public ChipPeripheral {
 public:
  static constexpr uint32_t kBaseA = 0x400A0000u, kBaseB = 0x400A2000u, kSize = 0x2000u;
  static constexpr uint32_t kDout = 0x1280, kDoutSet = 0x1290, kDoutClr = 0x12A0, kDoutTgl = 0x12B0, kDoe = 0x12C0,
                            kDoeSet = 0x12D0, kDoeClr = 0x12E0, kDin = 0x1380, kPolarity15_0 = 0x1390,
                            kPolarity31_16 = 0x13A0;

  Gpio(Machine& machine, Port port, Pads& pads);

  CpuInt& interrupts() { return cpu_int_; }
  Port port() const { return port_; }
  uint32_t dout() const { return dout_; }
  uint32_t doe() const { return doe_; }

 private:
  std::optional<uint32_t> block_peek(uint32_t offset) override;
  std::optional<uint32_t> block_read(uint32_t offset) override;
  bool block_write(uint32_t offset, uint32_t value) override;
  void reset_block() override;

  void set_outputs(uint32_t dout, uint32_t doe);
  void inputs_changed(uint32_t before, uint32_t after);
  unsigned polarity(unsigned bit) const;

  Port port_;
  Pads& pads_;
  CpuInt cpu_int_;
  uint32_t dout_ = 0, doe_ = 0, polarity15_0_ = 0, polarity31_16_ = 0;
};

}  // namespace vb
