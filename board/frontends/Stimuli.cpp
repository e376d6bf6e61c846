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
  if (match[3].matched) press.hold_ms = std::stod(match[3].str());
  if (press.hold_ms <= 0) return std::nullopt;
  return press;
}

std::optional<ChannelVoltage> parse_channel_voltage(const std::string& text) {
  static const std::regex form(R"(^([0-9]{1,2})=([0-9]+(?:\.[0-9]+)?)$)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) return std::nullopt;
  ChannelVoltage setting{static_cast<unsigned>(std::stoul(match[1].str())), std::stod(match[2].str())};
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

void schedule_press(Board& board, const ButtonPress& press) {
  const auto picos = [](double ms) { return static_cast<Picos>(std::llround(ms * static_cast<double>(kPicosPerMs))); };
  Button& button = press.button == 1 ? board.chip().s1() : board.chip().s2();
  button.press_at(picos(press.at_ms));
  button.release_at(picos(press.at_ms + press.hold_ms));
}

}  // namespace vb
