/*
 * Turns the text of a typing option into bytes with an optional time, then hands them to the
 * board's console. The time suffix is split off before escapes are decoded, so an escaped
 * character cannot act as the separator.
 */
#include "frontends/ConsoleTyping.h"

#include <cctype>
#include <cmath>
#include <regex>

#include "Board.h"

namespace vb {
namespace {

std::optional<std::string> unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case 'x': {
        // Both digits must exist: "\x4" at the end of the text is refused. The casts keep negative
        // chars out of isxdigit, where they are undefined.
        if (i + 2 >= text.size() || !std::isxdigit(uint8_t(text[i + 1])) || !std::isxdigit(uint8_t(text[i + 2])))
          return std::nullopt;
        out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<TypedText> parse_typed_text(const std::string& text) {
  // The greedy first group splits at the last '@': "a@5@20" types "a@5" at 20 ms. Writing "a\x405"
  // types a literal "a@5" at the start.
  static const std::regex timed(R"(^([\s\S]*)@([0-9]+(?:\.[0-9]+)?)$)");
  std::smatch match;
  TypedText typed;
  std::string raw = text;
  if (std::regex_match(text, match, timed)) {
    raw = match[1].str();
    typed.at_ms = std::stod(match[2].str());
  }
  std::optional<std::string> bytes = unescape(raw);
  if (!bytes || bytes->empty()) return std::nullopt;
  typed.bytes = *bytes;
  return typed;
}

void schedule_typing(Board& board, const TypedText& typed) {
  const Picos at = static_cast<Picos>(std::llround(typed.at_ms * static_cast<double>(kPicosPerMs)));
  if (at <= board.now()) board.type(typed.bytes);
  else board.console().send_at(at, typed.bytes);
}

}  // namespace vb
