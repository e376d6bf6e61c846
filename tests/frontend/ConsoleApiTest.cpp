// The console through the library API, end to end on the echo program
// (fixtures/console_echo.S): typed text crosses the wire at the line rate,
// the firmware's UART0 answers, and the terminal decodes what it sends.
#include <gtest/gtest.h>

#include "Board.h"

namespace vb::test {
namespace {

constexpr Picos kMs = kPicosPerMs;
constexpr Picos kFrame = 86'805'555;  // ten bits at 115200 baud

class ConsoleApi : public ::testing::Test {
 protected:
  ConsoleApi() {
    std::string error;
    EXPECT_TRUE(board.load_elf(std::string(FRONTEND_FIXTURE_DIR) + "/console_echo.elf", &error)) << error;
    EXPECT_EQ(board.run_until_console("echo ready\r\n", 5 * kMs).reason, Stop::Requested);
  }
  Board board;
};

TEST_F(ConsoleApi, TypedTextIsEchoedAfterItsFrameTimes) {
  const Picos typed_at = board.now();
  board.type("abc");
  const StopInfo stop = board.run_until_console("ABC", 5 * kMs);
  EXPECT_EQ(stop.reason, Stop::Requested) << stop.message;
  // Three frames in, the last echo's frame out: no sooner, and not much later.
  const Picos took = board.now() - typed_at;
  EXPECT_GT(took, 3 * kFrame + kFrame / 2);
  EXPECT_LT(took, 4 * kFrame + kFrame / 2);
  EXPECT_EQ(board.console_output(), "echo ready\r\nABC");
  EXPECT_EQ(board.output(), "") << "semihosting printed nothing";
}

TEST_F(ConsoleApi, ABurstIsQueuedAndPacedNotDropped) {
  const std::string burst = "the five boxing wizards jump very lightly";  // no q: it quits
  board.type(burst);
  EXPECT_EQ(board.console().queued(), burst.size() - 1) << "one frame on the wire, the rest queued";
  EXPECT_EQ(board.run_until_console("LIGHTLY", 20 * kMs).reason, Stop::Requested);
  EXPECT_EQ(board.console_output(), "echo ready\r\nTHE FIVE BOXING WIZARDS JUMP VERY LIGHTLY");
}

TEST_F(ConsoleApi, WaitingForTextThatNeverComesEndsAtTheLimit) {
  const Picos start = board.now();
  const StopInfo stop = board.run_until_console("nothing like this", 2 * kMs);
  EXPECT_EQ(stop.reason, Stop::Limit);
  EXPECT_GE(board.now(), start + 2 * kMs);
}

TEST_F(ConsoleApi, QuitKeyEndsTheProgramAfterItsGoodbye) {
  board.type("q");
  const StopInfo stop = board.run_ms(5);
  EXPECT_EQ(stop.reason, Stop::Exit);
  EXPECT_EQ(stop.exit_status, 0);
  EXPECT_EQ(board.console_output(), "echo ready\r\nbye\r\n");
}

TEST_F(ConsoleApi, TerminalAtTheWrongBaudRateSeesGarbage) {
  board.console().set_settings({9600, {}});
  board.type("a");
  board.run_ms(5);
  const std::string after_ready = board.console_output().substr(12);
  EXPECT_NE(after_ready, "A");
}

}  // namespace
}  // namespace vb::test
