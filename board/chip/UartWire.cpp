/*
 * Keeps a line as a list of level changes and answers level and edge queries by walking it. A
 * frame is first expanded into one level per bit, then only the changes are stored. level_at() and
 * forget_before() stop at the first later change, so edges must be appended in time order.
 */
#include "chip/UartWire.h"

#include <algorithm>

namespace vb {

namespace {
constexpr uint64_t kPicosPerSecond = 1'000'000'000'000ull;

bool parity_bit(uint16_t data, const FrameFormat& format) {
  bool odd_ones = __builtin_popcount(data & ((1u << format.data_bits) - 1)) & 1;
  return format.parity == Parity::Even ? odd_ones : !odd_ones;
}
}  // namespace

BitTiming BitTiming::from_baud(uint32_t baud) { return {kPicosPerSecond, baud}; }

BitTiming BitTiming::from_divisor(uint32_t uart_clock_hz, unsigned oversampling, uint32_t ibrd, uint32_t fbrd) {
  // Scaling by 64 keeps FBRD whole: 16 × (17 + 23/64) is 277.75 clocks, held as 17776. The product
  // on the next line can pass 64 bits, hence the wide type.
  unsigned __int128 clocks_x64 = uint64_t(oversampling) * (64ull * ibrd + fbrd);
  return {clocks_x64 * kPicosPerSecond, 64ull * uart_clock_hz};
}

Picos BitTiming::after_half_bits(Picos t0, uint64_t half_bits) const {
  return t0 + Picos(numerator * half_bits / (2 * (unsigned __int128)denominator));
}

std::deque<bool> frame_levels(uint16_t data, const FrameFormat& format) {
  std::deque<bool> levels{false};
  for (unsigned i = 0; i < format.data_bits; ++i) levels.push_back((data >> i) & 1);
  if (format.parity != Parity::None) levels.push_back(parity_bit(data, format));
  for (unsigned i = 0; i < format.stop_bits; ++i) levels.push_back(true);
  return levels;
}

bool SerialLine::level_at(Picos t) const {
  bool level = level_before_;
  for (const Change& change : changes_) {
    if (change.at > t) break;
    level = change.level;
  }
  return level;
}

std::optional<Picos> SerialLine::falling_edge_from(Picos t) const {
  bool level = level_before_;
  for (const Change& change : changes_) {
    if (change.at >= t && level && !change.level) return change.at;
    level = change.level;
  }
  return std::nullopt;
}

void SerialLine::send_frame(Picos t0, const BitTiming& timing, uint16_t data, const FrameFormat& format) {
  bool level = changes_.empty() ? level_before_ : changes_.back().level;
  std::deque<bool> levels = frame_levels(data, format);
  for (size_t bit = 0; bit < levels.size(); ++bit) {
    // From an idle line, 0x41 with 8 data bits and no parity stores six changes, at bits 0, 1, 2,
    // 7, 8 and 9.
    if (levels[bit] == level) continue;
    level = levels[bit];
    changes_.push_back({timing.after_bits(t0, bit), level});
  }
  if (frame_hook_) frame_hook_(t0, timing, data, format);
  // Called after all edges are stored, since the receiver looks ahead.
  if (listener_) listener_();
}

void SerialLine::forget_before(Picos t) {
  // A change exactly at t is kept, so a hunt from t can still find it.
  while (!changes_.empty() && changes_.front().at < t) {
    level_before_ = changes_.front().level;
    changes_.pop_front();
  }
}

void SerialLine::clear() {
  changes_.clear();
  level_before_ = true;
}

}  // namespace vb
