// What the board sends the live page: the state of the moment as JSON, the
// console's output and the pins' changes since the last update, and the LCD's
// picture when it changed. Updates merge: a later state and picture replace
// earlier ones, console text and pin changes add up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vb::web {

struct PinEdge {
  uint64_t time_ns;
  uint8_t pin;    // index into the traced pins
  uint8_t level;  // 0 low, 1 high, 2 floating
};

struct WebUpdate {
  std::string state_json;
  std::string console;
  std::vector<PinEdge> pins;
  std::optional<std::vector<uint8_t>> lcd_rgb;  // 128 x 160 x 3 bytes, rows top to bottom

  void merge(WebUpdate&& later);
};

}  // namespace vb::web
