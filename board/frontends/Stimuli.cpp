/*
 * Parses the command-line forms of button presses, voltages, distances and sweeps, and schedules
 * presses on the board. Each parser matches the whole text against a pattern of unsigned decimals,
 * then checks ranges; either failure gives nullopt, which the caller reports.
 */
#include "frontends/Stimuli.h"

#include <cmath>
#include <regex>

#include "Board.h"

namespace vb {

std::optional<ButtonPress> parse_button_press(const std::string& text) {
  static const std::regex form(R"(^[Ss]([12])@([0-9]+(?:\.[0-9]+)?)(?:\+([0-9]+(?:\.[0-9]+)?))?$)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) return std::nullopt;
  ButtonPress press;
  press.button = match[1].str()[0] - '0';
  press.at_ms = std::stod(match[2].str());
  // Without "+HOLD" the struct's default hold stays. "S1@100+50" presses at 100 ms and releases at
  // 150 ms.
  if (match[3].matched) press.hold_ms = std::stod(match[3].str());
  if (press.hold_ms <= 0) return std::nullopt;
  return press;
}

std::optional<ChannelVoltage> parse_channel_voltage(const std::string& text) {
  static const std::regex form(R"(^([0-9]{1,2})=([0-9]+(?:\.[0-9]+)?)$)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) return std::nullopt;
  ChannelVoltage setting{static_cast<unsigned>(std::stoul(match[1].str())), std::stod(match[2].str())};
  // The pattern allows two digits, so the channel still needs a range check. Exactly 3.3 V is
  // accepted.
  if (setting.channel >= Adc::kChannels || setting.channel == 3 || setting.volts > 3.3) return std::nullopt;
  return setting;
}

std::optional<DistancePoint> parse_distance_point(const std::string& text) {
  static const std::regex form(R"(^([0-9]+(?:\.[0-9]+)?)(?:@([0-9]+(?:\.[0-9]+)?))?$)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) return std::nullopt;
  DistancePoint point{std::stod(match[1].str()), match[2].matched ? std::stod(match[2].str()) : 0.0};
  if (point.mm <= 0) return std::nullopt;
  return point;
}

std::optional<LidarSweep> parse_lidar_sweep(const std::string& text) {
  static const std::regex form(R"(^([0-9]+(?:\.[0-9]+)?):([0-9]+(?:\.[0-9]+)?):([0-9]+(?:\.[0-9]+)?)$)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) return std::nullopt;
  const LidarSweep sweep{std::stod(match[1].str()), std::stod(match[2].str()), std::stod(match[3].str())};
  const bool in_range = LidarSweep::kNearestMm <= sweep.near_mm && sweep.far_mm <= LidarSweep::kFarthestMm;
  // Equal ends are refused along with reversed ones, and so is a zero period.
  if (!in_range || sweep.near_mm >= sweep.far_mm || sweep.period_ms <= 0) return std::nullopt;
  return sweep;
}

void press_for(Button& button, Picos at, Picos hold) {
  button.press_at(at);
  button.release_at(at + hold);
}

void schedule_press(Board& board, const ButtonPress& press) {
  const auto picos = [](double ms) { return static_cast<Picos>(std::llround(ms * static_cast<double>(kPicosPerMs))); };
  Button& button = press.button == 1 ? board.launchpad().s1() : board.launchpad().s2();
  // The hold is the difference of two rounded times, so that at + hold lands exactly on the
  // rounded release time. Rounding the hold by itself could miss it by a picosecond.
  press_for(button, picos(press.at_ms), picos(press.at_ms + press.hold_ms) - picos(press.at_ms));
}

}  // namespace vb
