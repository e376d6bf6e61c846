// The console session's control keys, on the echo program (fixtures/
// console_echo.S, which echoes letters in upper case and anything else as it
// is): on a terminal Ctrl-B presses S2 for ConsoleSession::kS2Hold and
// Ctrl-] quits, neither reaching UART0; from a stream both are plain bytes.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Board.h"
#include "console/ConsoleSession.h"

namespace vb::test {
namespace {

constexpr Picos kMs = kPicosPerMs, kUs = kPicosPerMs / 1000;

struct KeysCase {
  const char* name;
  ConsoleEndpoint::Kind kind;
  std::string keys;
  std::string echoed;  // what the program sent back after "echo ready\r\n"
  bool presses_s2, quits;
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class ConsoleKeys : public ::testing::TestWithParam<KeysCase> {
 protected:
  ConsoleKeys() {
    std::string error;
    EXPECT_TRUE(board.load_elf(std::string(FRONTEND_FIXTURE_DIR) + "/console_echo.elf", &error)) << error;
    EXPECT_EQ(board.run_until_console("echo ready\r\n", 5 * kMs).reason, Stop::Requested);
    EXPECT_EQ(pipe(keyboard), 0);
    discard = open("/dev/null", O_WRONLY);
  }
  ~ConsoleKeys() override {
    close(keyboard[0]);
    close(discard);
  }

  // All of `keys` is waiting, and the input then ends, when the session first looks.
  void press_keys(const std::string& keys) {
    ASSERT_EQ(write(keyboard[1], keys.data(), keys.size()), ssize_t(keys.size()));
    close(keyboard[1]);
  }
  bool s2_low() { return board.chip().pads().level(board.launchpad().s2().pin()) == PinLevel::Low; }

  Board board;
  int keyboard[2] = {-1, -1};
  int discard = -1;
};

TEST_P(ConsoleKeys, ControlKeysActOnTheBoardOnlyOnATerminal) {
  const KeysCase& c = GetParam();
  const auto endpoint = ConsoleEndpoint::over(c.kind, keyboard[0], discard);
  ASSERT_TRUE(endpoint);
  ConsoleSession session(board, *endpoint, false);
  const Picos read_at = board.now() + ConsoleSession::kPollPeriod;
  press_keys(c.keys);

  board.run_until(read_at - kUs);
  EXPECT_FALSE(s2_low()) << "not before the key is read";
  board.run_until(read_at + kUs);
  EXPECT_EQ(s2_low(), c.presses_s2) << "pressed as the key is read";
  EXPECT_EQ(session.quit(), c.quits);
  board.run_until(read_at + ConsoleSession::kS2Hold - kUs);
  EXPECT_EQ(s2_low(), c.presses_s2) << "held";
  board.run_until(read_at + ConsoleSession::kS2Hold + kUs);
  EXPECT_FALSE(s2_low()) << "released after the hold";

  EXPECT_EQ(board.console_output(), "echo ready\r\n" + c.echoed);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConsoleKeys,
    ::testing::Values(
        KeysCase{"terminal_presses_s2", ConsoleEndpoint::Kind::Terminal, "ab\x02" "cd", "ABCD", true, false},
        KeysCase{"terminal_presses_s2_then_quits", ConsoleEndpoint::Kind::Terminal, "a\x02" "b\x1D" "c", "AB", true,
                 true},
        KeysCase{"stream_passes_both_keys_on", ConsoleEndpoint::Kind::Stream, "ab\x02" "c\x1D" "d",
                 "AB\x02" "C\x1D" "D", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vb::test
