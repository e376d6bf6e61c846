/*
 * Reads numbers strictly: the whole text must have the right form, or the result is empty. The
 * checks build on one another, from digit runs to plain decimals to times, and a time is accepted
 * only if it also converts to the board's clock.
 */
#include "session/OptionValues.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vb {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at the start of `text`.
size_t digits_at(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  return n;
}

}  // namespace

bool is_plain_decimal(std::string_view text) {
  const size_t whole = digits_at(text);
  if (whole == 0) return false;
  if (whole == text.size()) return true;
  if (text[whole] != '.') return false;
  const size_t fraction = digits_at(text.substr(whole + 1));
  // "12." fails for want of a fraction; "1.2.3" fails because the digits end after 3 of its 5
  // characters.
  return fraction > 0 && whole + 1 + fraction == text.size();
}

std::optional<double> parse_decimal(std::string_view text) {
  if (!is_plain_decimal(text)) return std::nullopt;
  // The text is known to be a plain decimal, so strtod reads all of it.
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  // A long enough run of digits overflows to infinity.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (text.empty() || digits_at(text) != text.size()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const uint64_t digit = uint64_t(c - '0');
    // Tested before multiplying, so value never wraps: after 1844674407370955161 a final 5 is
    // accepted and a 6 refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<Picos> board_time_from_ms(double ms) {
  // The range check must precede llround, whose result is unspecified for values it cannot
  // represent.
  if (!std::isfinite(ms) || ms < 0 || ms > kLongestOptionMs) return std::nullopt;
  return static_cast<Picos>(std::llround(ms * static_cast<double>(kPicosPerMs)));
}

std::optional<double> parse_milliseconds(std::string_view text) {
  const std::optional<double> ms = parse_decimal(text);
  if (!ms || !board_time_from_ms(*ms)) return std::nullopt;
  return ms;
}

}  // namespace vb
