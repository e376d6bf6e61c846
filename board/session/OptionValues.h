// Numbers on vboard's command line, read without regular expressions (whose
// recursion overflows the stack on long input) and checked against what the
// board can represent: a time option that would overflow the board's clock is
// refused rather than wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Machine.h"

namespace vb {

// The longest time any option may name: 10^9 ms (about 11.6 days) of board
// time, far inside the clock's 2^64 picoseconds even when added to another.
constexpr double kLongestOptionMs = 1e9;

// Digits, optionally a point and more digits ("12", "0.5").
bool is_plain_decimal(std::string_view text);

// A plain decimal: digits, optionally a point and more digits ("12", "0.5").
// No sign, exponent, "inf" or "nan"; nothing if the value is not finite.
std::optional<double> parse_decimal(std::string_view text);

// Decimal digits only, within 0..2^64-1.
std::optional<uint64_t> parse_unsigned(std::string_view text);

// Milliseconds of board time as picoseconds, rounded to the nearest; nothing
// for a negative, non-finite or longer than kLongestOptionMs value. Every time
// option goes through here.
std::optional<Picos> board_time_from_ms(double ms);

// parse_decimal then board_time_from_ms: the value in milliseconds if it is a
// valid board time.
std::optional<double> parse_milliseconds(std::string_view text);

}  // namespace vb
