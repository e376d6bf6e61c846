// A peripheral behind a GPRCM: its registers answer only while it is powered
// (reads 0, writes ignored otherwise), and RSTCTL returns them to reset values.
// GPIO, timers, ADC and VREF derive from it; UART and SPI can too.
#pragma once

#include "chip/Gprcm.h"
#include "chip/RegisterBlock.h"

namespace vb {

class ChipPeripheral : public RegisterBlock {
 public:
  // Power-on state: unpowered, registers at reset values.
  void power_on_reset();
  bool powered() const { return gprcm_.powered(); }
  const Gprcm& gprcm() const { return gprcm_; }

 protected:
  ChipPeripheral(Machine& machine, uint32_t base, std::string name, uint32_t clkcfg_mask = 0);

  // The block's own registers (everything outside the GPRCM), as for RegisterBlock.
  virtual std::optional<uint32_t> block_peek(uint32_t offset) = 0;
  virtual std::optional<uint32_t> block_read(uint32_t offset) { return block_peek(offset); }
  virtual bool block_write(uint32_t offset, uint32_t value) = 0;
  // As Peripheral::steady, for the block's own registers while powered.
  virtual bool block_steady(uint32_t offset) {
    (void)offset;
    return false;
  }
  // Every register outside the GPRCM back to its reset value.
  virtual void reset_block() = 0;
  virtual void power_changed() {}

 private:
  std::optional<uint32_t> peek_word(uint32_t offset) final;
  std::optional<uint32_t> read_word(uint32_t offset) final;
  bool write_word(uint32_t offset, uint32_t value) final;
  bool steady_word(uint32_t offset) final;

  Gprcm gprcm_;
};

}  // namespace vb
