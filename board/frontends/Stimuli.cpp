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

void schedule_press(Board& board, const ButtonPress& press) {
  const auto picos = [](double ms) { return static_cast<Picos>(std::llround(ms * static_cast<double>(kPicosPerMs))); };
  Button& button = press.button == 1 ? board.chip().s1() : board.chip().s2();
  button.press_at(picos(press.at_ms));
  button.release_at(picos(press.at_ms + press.hold_ms));
}

}  // namespace vb
