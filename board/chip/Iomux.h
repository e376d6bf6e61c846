// IOMUX: PINCM1..PINCM60 at offsets 4..240 (PINCMn at 4n). Each write shapes
// the pad of its pin (PF, PC, PIPD, PIPU, INENA, HIZ1, INV; see Pads.h).
// Stored only, no effect: DRV (drive strength) and HYSTEN (input hysteresis),
// which change edges in nanoseconds and noise margins that no model has, and
// WUEN/WCOMP (no low-power modes). Every other offset stops the run (a PINCM
// index off by one lands there). IOMUX has no GPRCM: it is always powered.
#pragma once

#include <array>

#include "chip/Pads.h"
#include "chip/RegisterBlock.h"

namespace vb {

class Iomux : public RegisterBlock {
 public:
  static constexpr uint32_t kBase = 0x40428000u, kSize = 0x1000u;
  // PF, PC, PIPD, PIPU, INENA, HYSTEN, DRV, HIZ1, INV, WUEN, WCOMP (WAKESTAT is read-only).
  static constexpr uint32_t kWritable = 0x1E1F00BFu;

  Iomux(Machine& machine, Pads& pads);

  void reset();
  uint32_t pincm(unsigned n) const { return pincm_.at(n - 1); }  // n = 1..60

 private:
  std::optional<uint32_t> peek_word(uint32_t offset) override;
  bool write_word(uint32_t offset, uint32_t value) override;
  static unsigned pincm_number(uint32_t offset);  // 0 if not a PINCM

  Pads& pads_;
  std::array<uint32_t, kPincmCount> pincm_{};
};

}  // namespace vb
