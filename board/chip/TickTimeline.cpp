/*
 * Converts between simulated time and clock ticks, and finds a down counter's value and events at
 * a given tick by arithmetic alone.
 */
#include "chip/TickTimeline.h"

namespace vb {

namespace {
using u128 = unsigned __int128;
constexpr Picos kPicosPerSecond = 1'000'000'000'000ull;

// The first tick >= `after` + 1 of the series first, first + period, ...
uint64_t next_in_series(uint64_t first, uint64_t period, uint64_t after) {
  if (after < first) return first;
  return first + ((after - first) / period + 1) * period;
}
}  // namespace

uint64_t TickTimeline::source_cycles_at(Picos t) const {
  if (t <= anchor || hz == 0) return 0;
  // The product needs 128 bits: one second at 80 MHz is already 8 x 10^19, beyond 64 bits.
  return uint64_t(u128(t - anchor) * hz / kPicosPerSecond);
}

// Rounds up, so that source_cycles_at() of the result counts the full number of cycles. hz must
// not be zero.
Picos TickTimeline::source_edge_time(uint64_t cycles) const {
  return anchor + Picos((u128(cycles) * kPicosPerSecond + hz - 1) / hz);
}

uint64_t TickTimeline::advance_to(Picos t) {
  uint64_t cycles = source_cycles_at(t);
  anchor = source_edge_time(cycles);
  uint64_t total = phase + cycles;
  // With divider 8, phase 3 and 10 new cycles, the total of 13 gives 1 tick and leaves phase 5.
  phase = total % divider;
  return total / divider;
}

uint64_t DownCount::value_at(uint64_t n) const {
  if (n <= start) return start - n;
  // Start 2 and load 4 run 2, 1, 0, 4, 3: tick 3 is the first reload.
  return load - (n - start - 1) % period();
}

bool DownCount::zero_at(uint64_t n) const { return n >= 1 && n >= start && (n - start) % period() == 0; }

bool DownCount::load_at(uint64_t n) const { return n > start && (n - start - 1) % period() == 0; }

uint64_t DownCount::next_zero_after(uint64_t n) const {
  // A counter starting at zero must first reload, so its first zero comes a whole period later.
  uint64_t first = start > 0 ? start : period();
  return next_in_series(first, period(), n);
}

uint64_t DownCount::next_load_after(uint64_t n) const { return next_in_series(start + 1, period(), n); }

}  // namespace vb
