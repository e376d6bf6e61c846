#include "core/Clock.h"

namespace vb {

using u128 = unsigned __int128;

Picos Clock::time_at(uint64_t cycle) const {
  uint64_t elapsed = cycle - base_cycle_;
  if (kPicosPerSecond % hz_ == 0) return base_time_ + elapsed * (kPicosPerSecond / hz_);
  return base_time_ + Picos(u128(elapsed) * kPicosPerSecond / hz_);
}

uint64_t Clock::first_cycle_at(Picos time) const {
  if (time <= base_time_) return base_cycle_;
  u128 scaled = u128(time - base_time_) * hz_;
  u128 cycles = (scaled + kPicosPerSecond - 1) / kPicosPerSecond;
  u128 result = base_cycle_ + cycles;
  return result > UINT64_MAX ? UINT64_MAX : uint64_t(result);
}

void Clock::set_hz(uint64_t cycle, uint32_t hz) {
  if (hz == 0) return;
  base_time_ = time_at(cycle);
  base_cycle_ = cycle;
  hz_ = hz;
}

}  // namespace vb
