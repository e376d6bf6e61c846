// `--type` texts: escapes, an optional @MS time, and the forms refused.
#include "session/ConsoleTyping.h"

#include <gtest/gtest.h>

namespace vb {
namespace {

struct TypingCase {
  const char* text;
  const char* bytes;
  double at_ms;
};

TEST(ConsoleTyping, ParsesEscapesAndTimes) {
  const TypingCase kCases[] = {
      {"help\\r", "help\r", 0},    {"go\\r\\n@250", "go\r\n", 250}, {"a@b", "a@b", 0},
      {"\\x41\\t\\\\", "A\t\\", 0}, {"me@host@1.5", "me@host", 1.5}, {"\\x03", "\x03", 0},
  };
  for (const TypingCase& c : kCases) {
    const std::optional<TypedText> typed = parse_typed_text(c.text);
    ASSERT_TRUE(typed) << c.text;
    EXPECT_EQ(typed->bytes, c.bytes) << c.text;
    EXPECT_EQ(typed->at_ms, c.at_ms) << c.text;
  }
}

TEST(ConsoleTyping, RefusesBadEscapesAndEmptyText) {
  for (const char* text : {"oops\\q", "\\x4", "\\xZZ", "trailing\\", "", "@5", "go@1000000001"})
    EXPECT_FALSE(parse_typed_text(text)) << text;
}

// Long texts parse without a recursion as deep as the text; a time with more
// digits than a double holds is refused.
TEST(ConsoleTyping, TakesLongTextsAndRefusesHugeTimes) {
  const std::string text(100000, 'x');
  const std::optional<TypedText> typed = parse_typed_text(text + "@2.5");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->bytes, text);
  EXPECT_EQ(typed->at_ms, 2.5);
  EXPECT_FALSE(parse_typed_text("go@" + std::string(30000, '9')));
}

}  // namespace
}  // namespace vb
