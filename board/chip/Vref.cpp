/*
 * Models the reference as stored registers and one deadline. Enabling it sets the deadline, and
 * each status read compares that with the current time, so no event is scheduled.
 */
#include "chip/Vref.h"

namespace vb {

Vref::Vref(Machine& machine) : ChipPeripheral(machine, kBase, "VREF") { power_on_reset(); }

void Vref::reset_block() { clkdiv_ = clksel_ = ctl0_ = ctl2_ = 0; }

bool Vref::ready() const { return powered() && (ctl0_ & kEnable) && machine_.now() >= ready_at_; }

std::optional<uint32_t> Vref::block_peek(uint32_t offset) {
  switch (offset) {
    case kClkdiv: return clkdiv_;
    case kClksel: return clksel_;
    case kCtl0: return ctl0_;
    case kCtl1: return ready() ? 1u : 0u;
    case kCtl2: return ctl2_;
    default: return std::nullopt;
  }
}

bool Vref::block_write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case kClkdiv: clkdiv_ = v & 7; return true;
    case kClksel: clksel_ = v & 0xE; return true;
    case kCtl0: {
      uint32_t before = ctl0_;
      ctl0_ = v & (kEnable | kBufConfig | kShMode);
      // Writing the same value again, or changing only SHMODE, leaves a running settling time
      // alone. A BUFCONFIG change counts only while ENABLE is set.
      bool restarts = (ctl0_ & kEnable) && (!(before & kEnable) || ((before ^ ctl0_) & kBufConfig));
      if (restarts) ready_at_ = machine_.now() + kSettleTime;
      return true;
    }
    case kCtl1: return true;  // READY is status
    case kCtl2: ctl2_ = v; return true;
    default: return false;
  }
}

}  // namespace vb
