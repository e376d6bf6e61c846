#include "chip/Gprcm.h"

namespace vb {

namespace {
bool has_key(uint32_t value, uint32_t key) { return value >> 24 == key; }
}  // namespace

std::optional<uint32_t> Gprcm::peek(uint32_t offset) const {
  switch (offset) {
    case kPwren: return powered_ ? 1u : 0u;
    case kRstctl: return 0u;  // write-only, always reads 0
    case kStat: return sticky_ ? kResetSticky : 0u;
    case kClkcfg:
      if (clkcfg_mask_) return clkcfg_;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// RSTCTL written with both RESETSTKYCLR and RESETASSERT (0xB1000003) clears
// the flag first and then resets, so STAT records that a reset happened.
std::optional<Gprcm::Effect> Gprcm::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kPwren: {
      if (!has_key(value, kPwrenKey)) return Effect::None;
      bool was = powered_;
      powered_ = value & 1;
      return was == powered_ ? Effect::None : Effect::PowerChanged;
    }
    case kRstctl:
      if (!has_key(value, kRstctlKey)) return Effect::None;
      if (value & 2) sticky_ = false;
      if (!(value & 1)) return Effect::None;
      sticky_ = true;
      return Effect::Reset;
    case kClkcfg:
      if (!clkcfg_mask_) return std::nullopt;
      if (has_key(value, kClkcfgKey)) clkcfg_ = value & clkcfg_mask_;
      return Effect::None;
    case kStat: return Effect::None;  // read-only
    default: return std::nullopt;
  }
}

}  // namespace vb
