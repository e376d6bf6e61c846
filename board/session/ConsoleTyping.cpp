/*
 * Turns a typing option into bytes with a start time, then queues them on the board's console.
 * Parsing splits off the time before it decodes the escapes, and either step can refuse the whole
 * text. Scheduling converts the time to the board's clock and sends one block or spaced single
 * characters.
 */
#include "session/ConsoleTyping.h"

#include <cctype>
#include <algorithm>
#include <string_view>

#include "Board.h"
#include "session/OptionValues.h"

namespace vb {
namespace {

// Correct only for a hex digit, which unescape() checks first: 'B' becomes 'b', then 11.
int hex_digit(char c) { return std::isdigit(uint8_t(c)) ? c - '0' : std::tolower(uint8_t(c)) - 'a' + 10; }

std::optional<std::string> unescape(std::string_view text) {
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
        // Here i is on the 'x', so both digits must exist after it: "\x4" at the end is refused.
        if (i + 2 >= text.size() || !std::isxdigit(uint8_t(text[i + 1])) || !std::isxdigit(uint8_t(text[i + 2])))
          return std::nullopt;
        out.push_back(char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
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
  // "TEXT@MS" when what follows the last '@' is a time; otherwise all is text.
  TypedText typed;
  std::string_view raw(text);
  const size_t at = raw.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view when = raw.substr(at + 1);
    // "a@b" stays text as a whole, while "a@5@0" types "a@5" at time 0.
    if (is_plain_decimal(when)) {
      const std::optional<double> ms = parse_milliseconds(when);
      if (!ms) return std::nullopt;  // a time, but beyond the board's clock
      typed.at_ms = *ms;
      raw = raw.substr(0, at);
    }
  }
  std::optional<std::string> bytes = unescape(raw);
  if (!bytes || bytes->empty()) return std::nullopt;
  typed.bytes = std::move(*bytes);
  return typed;
}

void schedule_typing(Board& board, const TypedText& typed, Picos pace) {
  // A time already past becomes the present.
  const Picos at = std::max(board_time_from_ms(typed.at_ms).value_or(0), board.now());
  if (pace == 0) {
    if (at == board.now()) board.type(typed.bytes);
    else board.console().send_at(at, typed.bytes);
    return;
  }
  // From time T with a pace of 1000, three characters go out at T, T + 1000 and T + 2000.
  for (size_t i = 0; i < typed.bytes.size(); ++i) board.console().send_at(at + i * pace, typed.bytes.substr(i, 1));
}

}  // namespace vb
