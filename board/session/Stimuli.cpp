/*
 * Parses the command line's descriptions of outside events (button presses, channel voltages,
 * distances and sweeps) and schedules presses on the board. Each parser splits its text at
 * separators, reads the pieces with the strict number readers and returns nothing if a piece or a
 * limit fails. Only presses are scheduled here, and that step relies on the times having passed
 * the parser.
 */
#include "session/Stimuli.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "Board.h"
#include "devices/TfLuna.h"
#include "session/OptionValues.h"

namespace vb {

namespace {

// The parts before and after the first `separator`, or nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> split_at(std::string_view text, char separator) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, at), text.substr(at + 1)};
}

}  // namespace

std::optional<ButtonPress> parse_button_press(const std::string& text) {
  const std::string_view view(text);
  // The length test comes first because it guards the indexing after it; "S1@5" is the shortest
  // valid form.
  if (view.size() < 4 || (view[0] != 'S' && view[0] != 's') || (view[1] != '1' && view[1] != '2') || view[2] != '@')
    return std::nullopt;
  ButtonPress press;
  press.button = view[1] - '0';
  std::string_view times = view.substr(3);
  // The hold is optional: "S1@100+20" presses at 100 ms for 20 ms, and without '+' hold_ms keeps
  // its default.
  if (const auto held = split_at(times, '+')) {
    const std::optional<double> hold = parse_milliseconds(held->second);
    if (!hold || *hold <= 0) return std::nullopt;
    press.hold_ms = *hold;
    times = held->first;
  }
  const std::optional<double> at = parse_milliseconds(times);
  // The sum needs its own check: 999999999 and 2 are each valid, but the release would fall past
  // the longest time.
  if (!at || !board_time_from_ms(*at + press.hold_ms)) return std::nullopt;
  press.at_ms = *at;
  return press;
}

std::optional<ChannelVoltage> parse_channel_voltage(const std::string& text) {
  const auto parts = split_at(text, '=');
  // The length limit also refuses padded numbers such as "007"; an empty channel is refused by
  // parse_unsigned.
  if (!parts || parts->first.size() > 2) return std::nullopt;
  const std::optional<uint64_t> channel = parse_unsigned(parts->first);
  const std::optional<double> volts = parse_decimal(parts->second);
  if (!channel || !volts || *channel >= Adc::kChannels || *channel == 3 || *volts > 3.3) return std::nullopt;
  return ChannelVoltage{static_cast<unsigned>(*channel), *volts};
}

std::optional<DistancePoint> parse_distance_point(const std::string& text) {
  const auto parts = split_at(text, '@');
  // Without '@' the whole text is the distance, and it applies from time 0.
  const std::optional<double> mm = parse_decimal(parts ? parts->first : std::string_view(text));
  const std::optional<double> at_ms = parts ? parse_milliseconds(parts->second) : std::optional<double>(0.0);
  if (!mm || !at_ms || *mm <= 0) return std::nullopt;
  return DistancePoint{*mm, *at_ms};
}

std::optional<LidarSweep> parse_lidar_sweep(const std::string& text) {
  const auto first = split_at(text, ':');
  // Only the first two colons split, so in "100:500:2000:1" the period would be "2000:1", which is
  // refused.
  const auto rest = first ? split_at(first->second, ':') : std::nullopt;
  if (!rest) return std::nullopt;
  const std::optional<double> near_mm = parse_decimal(first->first), far_mm = parse_decimal(rest->first),
                              period_ms = parse_milliseconds(rest->second);
  if (!near_mm || !far_mm || !period_ms) return std::nullopt;
  const LidarSweep sweep{*near_mm, *far_mm, *period_ms};
  // One bound for each end is enough, since near must also be less than far.
  const bool in_range = TfLuna::kNearestMm <= sweep.near_mm && sweep.far_mm <= TfLuna::kFarthestMm;
  if (!in_range || sweep.near_mm >= sweep.far_mm || sweep.period_ms <= 0) return std::nullopt;
  return sweep;
}

void press_for(Button& button, Picos at, Picos hold) {
  button.press_at(at);
  button.release_at(at + hold);
}

void schedule_press(Board& board, const ButtonPress& press) {
  // The parser has checked both times, and their sum, against the board's clock.
  const auto picos = [](double ms) { return board_time_from_ms(ms).value_or(0); };
  Button& button = press.button == 1 ? board.launchpad().s1() : board.launchpad().s2();
  // The hold is the difference of two rounded times, so the release lands exactly on the rounded
  // sum that the parser checked. Rounding the hold by itself could miss by a picosecond: 0.4 ps
  // plus 0.4 ps would give 0, not 1.
  press_for(button, picos(press.at_ms), picos(press.at_ms + press.hold_ms) - picos(press.at_ms));
}

}  // namespace vb
