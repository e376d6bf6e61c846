// Timer arithmetic without per-tick work. TickTimeline maps simulated time to
// ticks of a source clock divided by a whole number; DownCount gives the value
// and the events of a down counter that reloads from LOAD on the tick after
// zero, so zero events come LOAD + 1 ticks apart.
#pragma once

#include <cstdint>

#include "core/Machine.h"

namespace vb {

struct TickTimeline {
  Picos anchor = 0;      // a source-clock edge
  uint64_t phase = 0;    // source cycles counted toward the first tick at the anchor
  uint32_t hz = 0;       // source clock
  uint64_t divider = 1;  // source cycles per tick

  uint64_t source_cycles_at(Picos t) const;       // whole cycles from anchor to t
  Picos source_edge_time(uint64_t cycles) const;  // when that many cycles have passed
  uint64_t ticks_at(Picos t) const { return (phase + source_cycles_at(t)) / divider; }
  Picos tick_time(uint64_t n) const { return source_edge_time(n * divider - phase); }
  // Moves the anchor to the last source edge at or before t and returns the
  // ticks that passed; phase keeps the cycles counted toward the next tick.
  uint64_t advance_to(Picos t);
};

struct DownCount {
  uint64_t start = 0;  // value at tick 0
  uint64_t load = 0;   // LOAD

  uint64_t period() const { return load + 1; }
  uint64_t value_at(uint64_t n) const;
  bool zero_at(uint64_t n) const;  // tick 0 is the starting point, never an event
  bool load_at(uint64_t n) const;
  uint64_t next_zero_after(uint64_t n) const;
  uint64_t next_load_after(uint64_t n) const;
};

}  // namespace vb
