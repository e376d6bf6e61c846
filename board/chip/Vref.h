// VREF: the internal reference. CTL1.READY rises a settling time after
// CTL0.ENABLE (and after a change of BUFCONFIG) and falls when it is disabled.
// Modelled: GPRCM (no CLKCFG), CTL0 (ENABLE, BUFCONFIG), CTL1 (READY
// read-only). Stored only, no effect: CLKSEL, CLKDIV and CTL2 (the clock and
// timing of sample-and-hold mode, CTL0.SHMODE: the reference is modelled as
// always buffered and steady once ready). Other registers stop the run.
#pragma once

#include "chip/ChipPeripheral.h"

namespace vb {

class Vref : public ChipPeripheral {
 public:
  static constexpr uint32_t kBase = 0x40030000u, kSize = 0x2000u;
  static constexpr uint32_t kClkdiv = 0x1000, kClksel = 0x1008, kCtl0 = 0x1100, kCtl1 = 0x1104, kCtl2 = 0x1108;
  static constexpr Picos kSettleTime = 20 * 1'000'000ull;  // 20 us

  explicit Vref(Machine& machine);

  bool ready() const;
  double volts() const { return (ctl0_ & kBufConfig) ? 1.4 : 2.5; }

 private:
  static constexpr uint32_t kEnable = 1u << 0, kBufConfig = 1u << 7, kShMode = 1u << 8;

  std::optional<uint32_t> block_peek(uint32_t offset) override;
  bool block_write(uint32_t offset, uint32_t value) override;
  void reset_block() override;

  uint32_t clkdiv_ = 0, clksel_ = 0, ctl0_ = 0, ctl2_ = 0;
  Picos ready_at_ = 0;
};

}  // namespace vb
