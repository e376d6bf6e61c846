// Piped input on the echo program (fixtures/console_echo.S, which echoes
// letters in upper case and anything else as it is): typed at the session's
// pace, and the same bytes give the same run however the pipe delivers them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "Board.h"
#include "console/ConsoleSession.h"

namespace vb::test {
namespace {

constexpr Picos kMs = kPicosPerMs;
const std::string kText = "hello world\rsecond\r\nthird\r";

using Echoes = std::vector<std::pair<Picos, char>>;  // each echoed byte and when it came

// Runs the echo program for 150 ms of board time with `text` written into its
// stdin in `chunks` pieces, `gap` of real time apart, then the pipe closed.
Echoes run_with_stdin(const std::string& text, size_t chunks, std::chrono::milliseconds gap) {
  Board board;
  std::string error;
  EXPECT_TRUE(board.load_elf(std::string(FRONTEND_FIXTURE_DIR) + "/console_echo.elf", &error)) << error;
  EXPECT_EQ(board.run_until_console("echo ready\r\n", 5 * kMs).reason, Stop::Requested);
  int keyboard[2];
  EXPECT_EQ(pipe(keyboard), 0);
  const int discard = open("/dev/null", O_WRONLY);
  Echoes echoes;
  const size_t ready = board.console_output().size();
  board.console().add_listener([&](const std::string& all, size_t first_new) {
    if (first_new >= ready) echoes.emplace_back(board.now(), all[first_new]);
  });
  std::thread writer([&] {
    const size_t piece = (text.size() + chunks - 1) / chunks;
    for (size_t at = 0; at < text.size(); at += piece) {
      std::this_thread::sleep_for(gap);
      const std::string part = text.substr(at, piece);
      EXPECT_EQ(write(keyboard[1], part.data(), part.size()), ssize_t(part.size()));
    }
    close(keyboard[1]);
  });
  {
    const auto endpoint = ConsoleEndpoint::over(ConsoleEndpoint::Kind::Stream, keyboard[0], discard);
    ConsoleSession session(board, *endpoint, false);
    board.run_until(board.now() + 150 * kMs);
  }
  writer.join();
  close(keyboard[0]);
  close(discard);
  return echoes;
}

std::string bytes_of(const Echoes& echoes) {
  std::string bytes;
  for (const auto& echo : echoes) bytes += echo.second;
  return bytes;
}

TEST(ConsoleStream, TheSameBytesGiveTheSameRunHoweverThePipeDeliversThem) {
  const Echoes at_once = run_with_stdin(kText, 1, std::chrono::milliseconds(0));
  EXPECT_EQ(bytes_of(at_once), "HELLO WORLD\rSECOND\r\nTHIRD\r");
  for (size_t chunks : {size_t{3}, size_t{7}, kText.size()}) {
    const Echoes trickled = run_with_stdin(kText, chunks, std::chrono::milliseconds(60 / chunks + 5));
    EXPECT_EQ(trickled, at_once) << "in " << chunks << " pieces";
  }
}

// One character per poll; after a line end the next waits for the program
// to have been quiet for kQuietAfterLine.
TEST(ConsoleStream, TypesAtTheSessionsPace) {
  const Echoes echoes = run_with_stdin(kText, 1, std::chrono::milliseconds(0));
  ASSERT_EQ(echoes.size(), kText.size());
  for (size_t i = 1; i < echoes.size(); ++i) {
    const Picos gap = echoes[i].first - echoes[i - 1].first;
    const char before = echoes[i - 1].second, now = echoes[i].second;
    const bool after_line = (before == '\r' || before == '\n') && now != '\r' && now != '\n';
    // The program's echo comes a few bit times after each byte, within 10 µs alike.
    const Picos tolerance = kMs / 100;
    EXPECT_GE(gap + tolerance, after_line ? ConsoleSession::kQuietAfterLine : ConsoleSession::kPollPeriod)
        << "echo " << i;
    if (!after_line) {
      EXPECT_LT(gap, ConsoleSession::kPollPeriod + kMs / 2) << "echo " << i;
    }
  }
}

}  // namespace
}  // namespace vb::test
