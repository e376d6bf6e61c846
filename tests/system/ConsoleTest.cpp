// The console of the running application: a calculator line, the words that
// are accepted and do nothing, and a long report that fills the transmit FIFO
// while the other threads go on.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppBoard.h"

namespace system_test {
namespace {

constexpr double kFrameMs = 10.0 / 115200 * 1000;  // one 8N1 character
constexpr size_t kTransmitSlots = 63 + 4;          // the FIFO's and the UART's

TEST(Console, CalculatorLineAnswersOnTheSameLine) {
  AppBoard app;
  app.runToPrompt();
  EXPECT_EQ(app.command("12 30 + ="), "12 30 + =42" + std::string(kPrompt));
}

TEST(Console, DoNothingWordsLeaveStackAndConsoleUnchanged) {
  AppBoard app;
  app.runToPrompt();
  app.command("reset 7");
  for (const char* word : {"lab1", "lab3", "lab4", "lab5", "lab6", "s", "dir", "itime", "ireset", "del", "pf",
                           "format", "mount", "umount", "load"})
    EXPECT_EQ(app.command(word), word + std::string(kPrompt));
  EXPECT_EQ(app.command("="), "=7" + std::string(kPrompt)) << "the stack still holds only the 7";
}

TEST(Console, LongReportFillsTheTransmitFifoWhileOtherThreadsRun) {
  AppBoard app;
  app.runToPrompt();
  const uint32_t checksBefore = app.word("Checks");
  const double startMs = app.nowMs();
  const std::string help = app.command("help");
  const double elapsedMs = app.nowMs() - startMs;
  ASSERT_GT(help.size(), kTransmitSlots + 100) << "the report must overflow the transmit buffers";
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 16) << help;  // the typed line, 14 lines, the prompt
  // The interpreter had to wait for room: the report took about its length in frames.
  EXPECT_GE(elapsedMs, double(help.size() - kTransmitSlots) * kFrameMs);
  EXPECT_GT(app.word("Checks"), checksBefore) << "the checksum thread kept running during the report";
}

}  // namespace
}  // namespace system_test
