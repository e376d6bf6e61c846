// The CPU subsystem's CTL register (0x40401300, reset 0x7): the flash read
// path's prefetch (bit 0), instruction cache (bit 1) and literal caching
// (bit 2, effective only with one of the other two). Each write hands the
// read path to the core. The subsystem's other registers (the interrupt
// groups) stop the run as unmodelled; GROUP1 is computed by the chip.
#pragma once

#include "chip/RegisterBlock.h"

namespace vb {

class Cpuss : public RegisterBlock {
 public:
  static constexpr uint32_t kBase = 0x40400000u, kSize = 0x2000u, kCtl = 0x1300;
  static constexpr uint32_t kPrefetch = 1u << 0, kIcache = 1u << 1, kLiterals = 1u << 2, kCtlReset = 0x7;

  explicit Cpuss(Machine& machine) : RegisterBlock(machine, kBase, "CPUSS") { reset(); }

  void reset() { write_ctl(kCtlReset); }
  uint32_t ctl() const { return ctl_; }

 private:
  std::optional<uint32_t> peek_word(uint32_t offset) override {
    return offset == kCtl ? std::optional<uint32_t>(ctl_) : std::nullopt;
  }
  bool write_word(uint32_t offset, uint32_t value) override {
    if (offset != kCtl) return false;
    write_ctl(value);
    return true;
  }
  void write_ctl(uint32_t value) {
    ctl_ = value & (kPrefetch | kIcache | kLiterals);
    FlashReadPath path = machine_.flash_read_path();
    path.prefetch = ctl_ & kPrefetch;
    path.icache = ctl_ & kIcache;
    path.literals = ctl_ & kLiterals;
    machine_.set_flash_read_path(path);
  }

  uint32_t ctl_ = kCtlReset;
};

}  // namespace vb
