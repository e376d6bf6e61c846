// A serial wire between a transmitter and a receiver: the line's level over
// simulated time (idle high), bit timings kept as exact fractions of a
// picosecond, and the shape of an asynchronous frame. A sender writes a whole
// frame's edges when the frame starts; a receiver samples the line at its own
// bit timing, so mismatched settings decode to garbage as on a real wire.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "core/Machine.h"

namespace vb {

enum class Parity { None, Even, Odd };

struct FrameFormat {
  unsigned data_bits = 8;  // 5 to 8
  Parity parity = Parity::None;
  unsigned stop_bits = 1;  // 1 or 2
  unsigned bits() const { return 1 + data_bits + (parity == Parity::None ? 0 : 1) + stop_bits; }
  bool operator==(const FrameFormat&) const = default;
};

// One bit lasts numerator / denominator picoseconds.
struct BitTiming {
  unsigned __int128 numerator = 0;
  uint64_t denominator = 1;

  static BitTiming from_baud(uint32_t baud);
  // A UART clock divided by oversampling × (IBRD + FBRD / 64).
  static BitTiming from_divisor(uint32_t uart_clock_hz, unsigned oversampling, uint32_t ibrd, uint32_t fbrd);
  // The time `half_bits` half bit times after t0 (rounded down to a picosecond).
  Picos after_half_bits(Picos t0, uint64_t half_bits) const;
  Picos after_bits(Picos t0, uint64_t bits) const { return after_half_bits(t0, 2 * bits); }
};

// The levels of one frame, start bit first: 0, data LSB first, parity, stop 1s.
std::deque<bool> frame_levels(uint16_t data, const FrameFormat& format);

class SerialLine {
 public:
  bool level_at(Picos t) const;  // a change at t counts from t on
  // The first change from high to low at or after t.
  std::optional<Picos> falling_edge_from(Picos t) const;
  // Appends a frame's edges starting at t0 (not before the last change) and
  // tells the listener.
  void send_frame(Picos t0, const BitTiming& timing, uint16_t data, const FrameFormat& format);
  // History before t is no longer needed (the level at t is kept).
  void forget_before(Picos t);
  void on_change(std::function<void()> fn) { listener_ = std::move(fn); }
  // Told of each frame as it is put on the line, before the change listener.
  using FrameHook = std::function<void(Picos t0, const BitTiming&, uint16_t data, const FrameFormat&)>;
  void on_frame(FrameHook fn) { frame_hook_ = std::move(fn); }
  void clear();

 private:
  struct Change {
    Picos at;
    bool level;
  };
  std::deque<Change> changes_;
  bool level_before_ = true;  // level before the first kept change
  std::function<void()> listener_;
  FrameHook frame_hook_;
};

}  // namespace vb
