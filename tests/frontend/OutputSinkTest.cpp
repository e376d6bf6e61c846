// The output sink and its text watches: text split across writes, text
// printed before a watch began, listeners that leave while being called, and
// output far longer than the sink keeps.
#include "program/OutputSink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace vb::test {
namespace {

// One watch scenario: the writes made before and after the watch starts listening, and whether
// "ready>" must be found.
struct WatchCase {
  const char* name;
  std::vector<std::string> before;  // written before the watch listens
  std::vector<std::string> after;
  bool seen;
};

// GoogleTest prints a parameter through this overload, so a failure shows the case's name instead
// of a dump of its bytes.
void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }

class TextWatchFinds : public ::testing::TestWithParam<WatchCase> {};

TEST_P(TextWatchFinds, OnlyTextAfterItsStart) {
  OutputSink sink;
  for (const std::string& bytes : GetParam().before) sink.write(OutputStream::Stdout, bytes);
  TextWatch watch("ready>");
  // The listener gets the kept text together with the index where the new bytes begin. That index
  // lets the watch tell text printed before it started from text it may match, as in
  // StraddlesTheStart, where "rea" is old and "dy> " is new.
  sink.add_listener([&](const std::string& text, size_t first_new) { watch.update(text, first_new); });
  for (const std::string& bytes : GetParam().after) sink.write(OutputStream::Stdout, bytes);
  EXPECT_EQ(watch.seen(), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TextWatchFinds,
    ::testing::Values(WatchCase{"InOneWrite", {}, {"boot\nready> "}, true},
                      WatchCase{"SplitOverWrites", {}, {"boot\nrea", "d", "y", "> "}, true},
                      WatchCase{"OneCharacterPerWrite", {}, {"r", "e", "a", "d", "y", ">"}, true},
                      WatchCase{"NeverComplete", {}, {"ready", " >"}, false},
                      WatchCase{"BeforeTheStart", {"ready> "}, {"more"}, false},
                      WatchCase{"StraddlesTheStart", {"rea"}, {"dy> "}, false},
                      WatchCase{"StraddlesTheStartOverWrites", {"re"}, {"a", "dy> "}, false},
                      WatchCase{"AfterTheStart", {"ready> "}, {"ready> "}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputSink, KeepsStreamsApartAndInOrder) {
  OutputSink sink;
  sink.write(OutputStream::Stdout, "a");
  sink.write(OutputStream::Stderr, "b");
  sink.write(OutputStream::Stdout, "c");
  EXPECT_EQ(sink.text(), "abc");
  EXPECT_EQ(sink.text(OutputStream::Stdout), "ac");
  EXPECT_EQ(sink.text(OutputStream::Stderr), "b");
}

// The first listener leaves during the write of "x". The second must still get that same write,
// and "y" must then reach the second alone.
TEST(OutputSink, ListenersMayRemoveThemselves) {
  OutputSink sink;
  std::vector<std::string> calls;
  int first = -1;
  // The lambda holds `first` by reference because the number exists only once add_listener
  // returns. It is assigned before the first write, so the call reads the real value and not -1.
  first = sink.add_listener([&](const std::string& text, size_t) {
    calls.push_back("first:" + text);
    sink.remove_listener(first);
  });
  sink.add_listener([&](const std::string& text, size_t first_new) {
    calls.push_back("second:" + text.substr(first_new));
  });
  sink.write(OutputStream::Stdout, "x");
  sink.write(OutputStream::Stdout, "y");
  EXPECT_EQ(calls, (std::vector<std::string>{"first:x", "second:x", "second:y"}));
}

// The process's standard output sent to a temporary file while it lives.
class CapturedStdout {
 public:
  CapturedStdout() : file_(std::tmpfile()), saved_(::dup(STDOUT_FILENO)) {
    // Text still buffered from before belongs to the real standard output, so it has to leave
    // before the descriptor is redirected.
    std::fflush(stdout);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~CapturedStdout() {
    // Flushed while the descriptor still points at the file; after the dup2 below the leftover
    // bytes would appear on the real output.
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }
  // What was written so far, read from the start.
  std::FILE* written() {
    std::fflush(stdout);
    // The redirected descriptor shares its file offset with file_, so rewinding moves the place of
    // later writes too. Call this after the last write.
    std::rewind(file_);
    return file_;
  }

 private:
  std::FILE* file_;
  int saved_;
};

// 64 MiB in writes of 32 KiB, as a program looping on SYS_WRITE sends it; one
// marker straddles two writes deep inside.
constexpr size_t kWriteSize = 32 * 1024, kWrites = 2048, kMarkerWrite = 1500;
const std::string kMarker = "<<marker>>";

// The fill letter changes with each write and repeats after 26, so a lost or swapped neighbour
// shows up when the bytes are compared. The ten-character marker is cut in two: "<<mar" ends write
// 1500 and "ker>>" begins write 1501.
std::string long_output_write(size_t i) {
  std::string bytes(kWriteSize, static_cast<char>('a' + i % 26));
  const size_t half = kMarker.size() / 2;
  if (i == kMarkerWrite) bytes.replace(kWriteSize - half, half, kMarker.substr(0, half));
  if (i == kMarkerWrite + 1) bytes.replace(0, kMarker.size() - half, kMarker.substr(half));
  return bytes;
}

TEST(OutputSink, KeepsOnlyATailOfLongOutput) {
  CapturedStdout captured;
  OutputSink sink;
  sink.set_passthrough(true);
  TextWatch watch(kMarker);
  size_t largest_kept = 0, listened = 0, marker_seen_at = 0;
  sink.add_listener([&](const std::string& text, size_t first_new) {
    largest_kept = std::max(largest_kept, text.size());
    // Adds just the new bytes of each call, so the sum stays right when the sink drops old text
    // from the front.
    listened += text.size() - first_new;
    if (!watch.seen() && watch.update(text, first_new)) marker_seen_at = listened;
  });
  for (size_t i = 0; i < kWrites; ++i) sink.write(OutputStream::Stdout, long_output_write(i));

  // The sink may let its text grow to twice kRetained, plus the write in hand, before it has to
  // trim.
  EXPECT_LE(largest_kept, 2 * OutputSink::kRetained + kWriteSize);
  EXPECT_GE(sink.text().size(), OutputSink::kRetained);
  EXPECT_TRUE(sink.text().ends_with(long_output_write(kWrites - 1)));
  EXPECT_LE(sink.text(OutputStream::Stdout).size(), 2 * OutputSink::kRetained + kWriteSize);
  EXPECT_EQ(listened, kWrites * kWriteSize);
  // Write 1501 completes the marker and is the 1502nd, so 1502 * 32768 = 49,217,536 bytes have
  // been heard by then.
  EXPECT_EQ(marker_seen_at, (kMarkerWrite + 2) * kWriteSize) << "found in the write that completes it";

  std::FILE* echoed = captured.written();
  std::string chunk(kWriteSize, '\0');
  size_t echoed_writes = 0;
  // Stops at the first short read or mismatch, so the count reaches kWrites only if each chunk
  // matches in turn.
  while (std::fread(chunk.data(), 1, kWriteSize, echoed) == kWriteSize && chunk == long_output_write(echoed_writes))
    ++echoed_writes;
  EXPECT_EQ(echoed_writes, kWrites) << "the terminal sees every byte, in order";
  EXPECT_EQ(std::fgetc(echoed), EOF);
}

TEST(OutputSink, KeepsEnoughForALongerWatch) {
  const std::string wanted(3 * OutputSink::kRetained, 'w');
  OutputSink sink;
  // Must come before the writes: the wanted text is three times kRetained, and its start could be
  // trimmed before its end arrives.
  sink.retain_at_least(wanted.size());
  TextWatch watch(wanted);
  sink.add_listener([&](const std::string& text, size_t first_new) { watch.update(text, first_new); });
  sink.write(OutputStream::Stdout, std::string(OutputSink::kRetained, 'x'));
  for (size_t at = 0; at < wanted.size(); at += kWriteSize)
    sink.write(OutputStream::Stdout, std::string_view(wanted).substr(at, kWriteSize));
  EXPECT_TRUE(watch.seen());
}

}  // namespace
}  // namespace vb::test
