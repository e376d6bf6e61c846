/*
 * Converts along a straight line through base_cycle_ and base_time_, a point set_hz moves to the
 * moment of change.
 */
#include "core/Clock.h"

namespace vb {

using u128 = unsigned __int128;

Picos Clock::time_at(uint64_t cycle) const {
  uint64_t elapsed = cycle - base_cycle_;
  if (picos_per_cycle_) return base_time_ + elapsed * picos_per_cycle_;
  // In 64 bits the product would overflow after about 18 million cycles.
  return base_time_ + Picos(u128(elapsed) * kPicosPerSecond / hz_);
}

uint64_t Clock::first_cycle_at(Picos time) const {
  if (time <= base_time_) return base_cycle_;
  if (picos_per_cycle_) {
    const uint64_t elapsed = time - base_time_;
    // Rounds up: at 31250 ps per cycle, 31251 ps gives 2 cycles.
    const uint64_t cycles = elapsed / picos_per_cycle_ + (elapsed % picos_per_cycle_ != 0);
    return cycles > UINT64_MAX - base_cycle_ ? UINT64_MAX : base_cycle_ + cycles;
  }
  u128 scaled = u128(time - base_time_) * hz_;
  u128 cycles = (scaled + kPicosPerSecond - 1) / kPicosPerSecond;
  u128 result = base_cycle_ + cycles;
  return result > UINT64_MAX ? UINT64_MAX : uint64_t(result);
}

void Clock::set_hz(uint64_t cycle, uint32_t hz) {
  if (hz == 0) return;
  // Comes first, because time_at still needs the old base and rate.
  base_time_ = time_at(cycle);
  base_cycle_ = cycle;
  hz_ = hz;
  picos_per_cycle_ = whole_picos_per_cycle(hz);
}

}  // namespace vb
