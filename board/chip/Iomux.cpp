/*
 * Stores the pin settings and passes each one on to the pads, at reset as well as on writes, so
 * pad levels follow at once.
 */
#include "chip/Iomux.h"

namespace vb {

Iomux::Iomux(Machine& machine, Pads& pads) : RegisterBlock(machine, kBase, "IOMUX"), pads_(pads) { reset(); }

void Iomux::reset() {
  for (unsigned n = 1; n <= kPincmCount; ++n) {
    pincm_[n - 1] = 0;
    pads_.configure(*pin_of_pincm(n), PadConfig{});
  }
}

unsigned Iomux::pincm_number(uint32_t offset) {
  unsigned n = offset / 4;
  // Zero doubles as "no such register": offset 0 gives 0 and offset 244 gives 61, and both are
  // refused.
  return n >= 1 && n <= kPincmCount ? n : 0;
}

std::optional<uint32_t> Iomux::peek_word(uint32_t offset) {
  if (unsigned n = pincm_number(offset)) return pincm_[n - 1];
  return std::nullopt;
}

bool Iomux::write_word(uint32_t offset, uint32_t value) {
  unsigned n = pincm_number(offset);
  if (!n) return false;
  pincm_[n - 1] = value & kWritable;
  pads_.configure(*pin_of_pincm(n), PadConfig::decode(value));
  return true;
}

}  // namespace vb
