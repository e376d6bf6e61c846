// Numbers on the command line: plain decimals only, whole numbers within 64
// bits, and times that the board's clock can hold.
#include "session/OptionValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vb {
namespace {

// Each character is a legal digit, so a parser can refuse this text only for its size, not its
// syntax.
const std::string kHuge(400, '9');  // beyond a double's range

TEST(OptionValues, DecimalsArePlainAndFinite) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // Leading zeros are plain decimals (007 is 7), while a point needs digits on both sides, so "1."
  // and ".5" both fail.
  const Case cases[] = {{"12", 12.0},       {"0.5", 0.5},        {"007", 7.0},         {"", std::nullopt},
                        {"-1", std::nullopt}, {"+1", std::nullopt}, {"1e3", std::nullopt}, {"inf", std::nullopt},
                        {"nan", std::nullopt}, {"1.", std::nullopt}, {".5", std::nullopt}, {"1.2.3", std::nullopt},
                        {" 1", std::nullopt}, {"0x10", std::nullopt}, {kHuge, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << c.text.substr(0, 20);
}

TEST(OptionValues, UnsignedNumbersFitSixtyFourBits) {
  EXPECT_EQ(parse_unsigned("0"), 0u);
  // This is 2^64 - 1; the first bad value below is one more, the smallest number that no longer
  // fits.
  EXPECT_EQ(parse_unsigned("18446744073709551615"), std::numeric_limits<uint64_t>::max());
  for (const char* bad : {"18446744073709551616", "99999999999999999999", "-1", "", "1.0", "1 ", "x"})
    EXPECT_FALSE(parse_unsigned(bad)) << bad;
}

TEST(OptionValues, BoardTimesStayInsideTheClock) {
  EXPECT_EQ(board_time_from_ms(0), 0u);
  // A millisecond is 1e9 picoseconds, so 1.5 ms becomes 1.5e9.
  EXPECT_EQ(board_time_from_ms(1.5), 1'500'000'000u);
  EXPECT_EQ(board_time_from_ms(kLongestOptionMs), Picos(1e18));
  // NaN compares false with everything, so a check that merely looks for too small or too large
  // would let it through.
  for (double bad : {-1.0, kLongestOptionMs * 1.0001, 1e20, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(board_time_from_ms(bad)) << bad;
  EXPECT_EQ(parse_milliseconds("250"), 250.0);
  // One millisecond past the longest time: 1e18 ps is 1e9 ms.
  EXPECT_FALSE(parse_milliseconds("1000000001"));
  EXPECT_FALSE(parse_milliseconds(kHuge));
}

}  // namespace
}  // namespace vb
