// Converts between core cycles and simulated time. The core clock may change
// while running; time stays continuous across the change.
#pragma once

#include <cstdint>

#include "core/Machine.h"

namespace vb {

class Clock {
 public:
  static constexpr Picos kPicosPerSecond = 1'000'000'000'000ull;

  explicit Clock(uint32_t hz) : hz_(hz), picos_per_cycle_(whole_picos_per_cycle(hz)) {}

  uint32_t hz() const { return hz_; }
  // Time at which `cycle` begins.
  Picos time_at(uint64_t cycle) const;
  // First cycle that begins at or after `time`.
  uint64_t first_cycle_at(Picos time) const;
  // From `cycle` on, cycles last 1/hz seconds.
  void set_hz(uint64_t cycle, uint32_t hz);

 private:
  // 0 unless a cycle lasts a whole number of picoseconds (every clock the chip
  // makes from its 32 MHz and 40/80 MHz sources does), which spares a 128-bit division.
  static Picos whole_picos_per_cycle(uint32_t hz) { return hz && kPicosPerSecond % hz == 0 ? kPicosPerSecond / hz : 0; }

  uint32_t hz_;
  Picos picos_per_cycle_;
  uint64_t base_cycle_ = 0;
  Picos base_time_ = 0;
};

}  // namespace vb
