// vboard's option parsers on arbitrary text: each refuses or returns values
// that every time option's board-time conversion accepts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/ConsoleTyping.h"
#include "session/OptionValues.h"
#include "session/Stimuli.h"

namespace {

// Hands one input, read as text, to each parser in turn. A parser may refuse it, but a value it
// returns must pass the range checks given to require, which traps on failure so that the fuzzer
// keeps the input.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool board_time(double ms) { return vb::board_time_from_ms(ms).has_value(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The sum must convert to board time too, since a press time and a hold that are each in range
  // could together pass the limit.
  if (const auto press = vb::parse_button_press(text))
    require(board_time(press->at_ms + press->hold_ms) && press->hold_ms > 0 && (press->button == 1 || press->button == 2));
  if (const auto voltage = vb::parse_channel_voltage(text)) require(voltage->volts >= 0 && voltage->volts <= 3.3);
  if (const auto point = vb::parse_distance_point(text)) require(point->mm > 0 && board_time(point->at_ms));
  if (const auto sweep = vb::parse_lidar_sweep(text))
    require(sweep->near_mm < sweep->far_mm && board_time(sweep->period_ms) && sweep->period_ms > 0);
  if (const auto typed = vb::parse_typed_text(text)) require(!typed->bytes.empty() && board_time(typed->at_ms));
  if (const auto ms = vb::parse_milliseconds(text)) require(board_time(*ms));
  (void)vb::parse_unsigned(text);
  return 0;
}
