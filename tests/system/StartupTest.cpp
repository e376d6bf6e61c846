// Start-up: the state the kernel is launched with, the threads that exist
// once the first thread has run, and the console's banner and prompt.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppBoard.h"

namespace system_test {
namespace {

constexpr uint64_t kLaunchCycles = 400'000'000;  // 5 s at 80 MHz, the LCD's start-up included

// Runs to the kernel's launch of the first thread; fails the test if it never comes.
void runToLaunch(AppBoard& app) {
  app.board.machine().set_breakpoint(app.board.symbol_address("StartOS"), true);
  const vb::StopInfo stop = app.board.run_cycles(kLaunchCycles);
  ASSERT_EQ(stop.reason, vb::Stop::Breakpoint) << stop.message;
}

uint32_t stackWord(AppBoard& app, uint32_t slot, uint32_t index) {
  return app.wordAt(app.board.symbol_address("stacks") + 4 * (slot * kStackWords + index));
}

TEST(Startup, LaunchesWithThreeThreadsAndClearedCounters) {
  AppBoard app;
  runToLaunch(app);
  EXPECT_EQ(app.threadIds(), (std::vector<uint32_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(app.word("NumCreated"), 3u);
  for (const char* zero : {"FilterWork", "DataLost", "MaxJitter", "TimeMs"}) EXPECT_EQ(app.word(zero), 0u) << zero;
  const std::vector<uint32_t> histogram = app.words("JitterHistogram", 64);
  EXPECT_TRUE(std::all_of(histogram.begin(), histogram.end(), [](uint32_t n) { return n == 0; }));
  EXPECT_EQ(app.board.machine().reg(vb::PRIMASK), 1u) << "interrupts come on only with the first thread";
}

TEST(Startup, FillsEveryUnusedStackWithItsIndexPattern) {
  AppBoard app;
  runToLaunch(app);
  for (uint32_t slot = 3; slot < kMaxThreads; slot++) {
    for (uint32_t index : {0u, 5u, 127u}) EXPECT_EQ(stackWord(app, slot, index), 0xFFFF0000u + index) << slot;
  }
}

TEST(Startup, PrintsTheBannerAndThePrompt) {
  AppBoard app;
  app.runToPrompt();
  EXPECT_EQ(app.board.console_output(), "\n\rPALDOR/GRENIX, Lab 2 interpreter\n\r\n\r>");
}

// Consumer runs first and adds Display: four threads, identifiers 1 to 4.
TEST(Startup, ConsumerAddsDisplayAsTheFourthThread) {
  AppBoard app;
  app.runToPrompt();
  EXPECT_EQ(app.threadIds(), (std::vector<uint32_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(app.word("NumCreated"), 4u);
  EXPECT_EQ(app.word("DataLost"), 0u);
}

}  // namespace
}  // namespace system_test
