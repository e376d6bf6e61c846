// Number formats and line input of the console, read from a fake byte sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConsoleFakes.h"
#include "drivers/RTOS_UART.h"

namespace {

class ConsoleText : public ::testing::Test {
 protected:
  void SetUp() override { fake::resetConsole(); }

  // The sink is cleared first, so the result holds just the bytes of this one call and several
  // values can be checked in a row.
  template <typename Print, typename Value>
  std::string printed(Print print, Value value) {
    fake::output.clear();
    print(value);
    return fake::output;
  }
};

TEST_F(ConsoleText, UnsignedAndSignedDecimal) {
  const struct { uint32_t n; const char* text; } unsignedCases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {1000000000, "1000000000"}, {4294967295u, "4294967295"}};
  for (const auto& c : unsignedCases) EXPECT_EQ(printed(UART_OutUDec, c.n), c.text) << c.n;
  // INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in int32_t, so it cannot
  // simply be negated as a signed number.
  const struct { int32_t n; const char* text; } signedCases[] = {
      {0, "0"}, {-7, "-7"}, {42, "42"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& c : signedCases) EXPECT_EQ(printed(UART_OutSDec, c.n), c.text) << c.n;
}

TEST_F(ConsoleText, FixedWidthFieldsMarkOverflow) {
  // The field is three characters and a space. 999 is the last value that fits; from 1000 on stars
  // fill the same width, so columns stay aligned.
  const struct { uint32_t n; const char* text; } three[] = {
      {0, "  0 "}, {7, "  7 "}, {42, " 42 "}, {999, "999 "}, {1000, "*** "}, {4294967295u, "*** "}};
  for (const auto& c : three) EXPECT_EQ(printed(UART_OutUDec3, c.n), c.text) << c.n;
  const struct { uint32_t n; const char* text; } five[] = {
      {0, "    0 "}, {812, "  812 "}, {99999, "99999 "}, {100000, "***** "}};
  for (const auto& c : five) EXPECT_EQ(printed(UART_OutUDec5, c.n), c.text) << c.n;
}

TEST_F(ConsoleText, HexadecimalUpperCaseWithoutLeadingZeros) {
  const struct { uint32_t n; const char* text; } cases[] = {
      {0, "0"}, {9, "9"}, {10, "A"}, {255, "FF"}, {0x100, "100"}, {0xABCDEF01u, "ABCDEF01"}, {0xFFFFFFFFu, "FFFFFFFF"}};
  for (const auto& c : cases) EXPECT_EQ(printed(UART_OutUHex, c.n), c.text) << c.n;
}

TEST_F(ConsoleText, FixedPointTextTable) {
  // The value counts hundredths: 12345 reads 123.45. The sign stands next to the first digit, even
  // when the whole part is 0. The limits are uneven: 99999 still fits, but below -99990 the stars
  // appear.
  const struct { int32_t num; const char* text; } cases[] = {
      {12345, " 123.45"}, {-12345, "-123.45"}, {1234, "  12.34"}, {-1234, " -12.34"},
      {5, "   0.05"},     {-5, "  -0.05"},     {0, "   0.00"},    {50000, " 500.00"},
      {99999, " 999.99"}, {-99990, "-999.90"}, {-99991, " ***.**"}, {100000, " ***.**"},
      {-32768, "-327.68"}, {40000, " 400.00"}, {INT32_MIN, " ***.**"}, {-100, "  -1.00"}};
  for (const auto& c : cases) {
    // The text takes seven characters and a terminator; the ninth byte is a guard that must keep
    // its 'x'.
    char text[9];
    std::memset(text, 'x', sizeof text);
    Fixed_Fix2Str(c.num, text);
    EXPECT_STREQ(text, c.text) << c.num;
    EXPECT_EQ(text[8], 'x') << "wrote past the 8 bytes for " << c.num;
  }
  EXPECT_EQ(printed(UART_Fix2, -1), "  -0.01");
}

// One typed line: what the reader stored and what it echoed.
struct LineCase {
  const char* name;
  std::string keys;
  std::string stored;
  std::string echoed;
};

TEST_F(ConsoleText, LineInputEchoesEditsAndCuts) {
  const std::string fortyFive(45, 'k');
  // A backspace is echoed just when it removes something: in "a\b\b\bb" the first one deletes the
  // 'a' and the other two are ignored. After the cut, 39 of 45 keys are stored, so a backspace
  // leaves 38 and the 'z' becomes the 39th.
  const LineCase cases[] = {
      {"cut at 39", fortyFive + "\r", std::string(39, 'k'), std::string(39, 'k')},
      {"backspace", "ab\bc\r", "ac", "ab\bc"},
      {"backspace first", "\bx\r", "x", "x"},
      {"only return", "\r", "", ""},
      {"backspace past start", "a\b\b\bb\r", "b", "a\bb"},
      {"controls stored", "\t\n\x7f\r", "\t\n\x7f", "\t\n\x7f"},
      {"backspace after cut", fortyFive + "\bz\r", std::string(38, 'k') + "z",
       std::string(39, 'k') + "\bz"},
  };
  for (const LineCase& c : cases) {
    fake::resetConsole();
    fake::input = c.keys;
    // 39 characters and the terminator need 40 bytes. The 'x' filling keeps stray zeros from
    // standing in for a missing terminator.
    char buffer[40 + 8];
    std::memset(buffer, 'x', sizeof buffer);
    UART_InString(buffer, 39);
    EXPECT_EQ(std::string(buffer), c.stored) << c.name;
    EXPECT_EQ(fake::output, c.echoed) << c.name;
    // Keys beyond the cut and the return itself must be consumed too, or they would begin the next
    // line.
    EXPECT_EQ(fake::inputRead, c.keys.size()) << c.name;
  }
}

}  // namespace
