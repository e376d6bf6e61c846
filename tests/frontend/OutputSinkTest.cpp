// The output sink and its text watches: text split across writes, text
// printed before a watch began, listeners that leave while being called.
#include "program/OutputSink.h"

#include <gtest/gtest.h>

#include <vector>

namespace vb::test {
namespace {

// A watch's start is a byte offset into the sink's whole text, not into a single write.
struct WatchCase {
  const char* name;
  std::vector<std::string> writes;
  size_t start_at;
  bool seen;
};

void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }

class TextWatchFinds : public ::testing::TestWithParam<WatchCase> {};

TEST_P(TextWatchFinds, OnlyTextAfterItsStart) {
  OutputSink sink;
  TextWatch watch("ready>");
  watch.start_at(GetParam().start_at);
  // The listener gets the whole text so far and the index of its first new byte, which is what
  // lets the watch find a match that began in an earlier write.
  sink.add_listener([&](const std::string& text, size_t first_new) { watch.update(text, first_new); });
  for (const std::string& bytes : GetParam().writes) sink.write(OutputStream::Stdout, bytes);
  EXPECT_EQ(watch.seen(), GetParam().seen);
}

// A match counts only if its first byte is at or after the start. "ready> " is 7 bytes long, so in
// AfterTheStart the second copy begins exactly at offset 7 and is found. In StraddlesTheStart the
// match begins at 0 and ends past offset 2, and is still not seen.
INSTANTIATE_TEST_SUITE_P(
    Writes, TextWatchFinds,
    ::testing::Values(WatchCase{"InOneWrite", {"boot\nready> "}, 0, true},
                      WatchCase{"SplitOverWrites", {"boot\nrea", "d", "y", "> "}, 0, true},
                      WatchCase{"OneCharacterPerWrite", {"r", "e", "a", "d", "y", ">"}, 0, true},
                      WatchCase{"NeverComplete", {"ready", " >"}, 0, false},
                      WatchCase{"BeforeTheStart", {"ready> ", "more"}, 7, false},
                      WatchCase{"StraddlesTheStart", {"rea", "dy> "}, 2, false},
                      WatchCase{"AfterTheStart", {"ready> ", "ready> "}, 7, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputSink, KeepsStreamsApartAndInOrder) {
  OutputSink sink;
  sink.write(OutputStream::Stdout, "a");
  sink.write(OutputStream::Stderr, "b");
  sink.write(OutputStream::Stdout, "c");
  // Without a stream argument the text holds both streams in the order of the writes.
  EXPECT_EQ(sink.text(), "abc");
  EXPECT_EQ(sink.text(OutputStream::Stdout), "ac");
  EXPECT_EQ(sink.text(OutputStream::Stderr), "b");
}

TEST(OutputSink, ListenersMayRemoveThemselves) {
  OutputSink sink;
  std::vector<std::string> calls;
  // Declared before the lambda so that it can be captured by reference: the id is known only once
  // add_listener returns, and is read when the listener runs.
  int first = -1;
  first = sink.add_listener([&](const std::string& text, size_t) {
    calls.push_back("first:" + text);
    sink.remove_listener(first);
  });
  sink.add_listener([&](const std::string& text, size_t first_new) {
    calls.push_back("second:" + text.substr(first_new));
  });
  sink.write(OutputStream::Stdout, "x");
  sink.write(OutputStream::Stdout, "y");
  // The first listener removes itself while "x" is being delivered. The second must still get "x",
  // so the removal may not skip the next listener, and "y" then reaches the second alone.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:x", "second:x", "second:y"}));
}

}  // namespace
}  // namespace vb::test
