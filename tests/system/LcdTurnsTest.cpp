// The LCD shared by the interpreter's "l=" and the Display thread: a user who
// sends "l=" lines faster than the LCD can draw them must not cost the lidar
// pipeline a sample. The LCD goes to the threads in turn, so Display waits
// behind at most the line being drawn and keeps up with the mailbox, and
// the Consumer with the FIFO.
//
// Drawing a line takes the interpreter about 45 ms while it shares the
// processor, so most of a flood this fast is lost in the console's 16-byte
// receive FIFO, as designed; a third of the lines is still run.
#include <gtest/gtest.h>

#include "AppBoard.h"

namespace system_test {
namespace {

constexpr double kLidarMm = 1000;
constexpr const char* kFloodLine = "123 l=";
constexpr double kDrainMs = 2'000;  // the lines still buffered are drawn

struct FloodCase {
  const char* name;
  double periodMs;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class LineFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(LineFlood, LosesNoLidarSampleDuringTheRun) {
  const FloodCase& c = GetParam();
  AppBoard app;
  app.board.lidar().set_distance(kLidarMm);
  app.runToPrompt();
  const double runEndMs = app.nowMs() + kRunAfterPromptMs;
  uint32_t typed = 0;
  for (double at = app.nowMs(); at < runEndMs; at += c.periodMs, typed++) {
    app.runUntilMs(at);
    app.board.type(std::string(kFloodLine) + "\r");
  }
  app.runUntilMs(runEndMs);
  EXPECT_EQ(app.word("DataLost"), 0u);
  EXPECT_EQ(app.word("FilterWork"), kRunSamples);
  app.runUntilMs(runEndMs + kDrainMs);
  const std::string& console = app.board.console_output();
  size_t prompts = 0;
  for (size_t at = console.find(kPrompt); at != std::string::npos; at = console.find(kPrompt, at + 1)) prompts++;
  EXPECT_GE(prompts, typed / 3) << "lines run of " << typed;
  EXPECT_EQ(app.screenRow(1).substr(0, 12), "Dev0 Data = ") << "the lines reached the LCD";
  EXPECT_EQ(app.word("LCDFree"), 1u) << "the LCD is free once the lines stop";
  EXPECT_EQ(app.word("ST7735_Dropped"), 0u);
  EXPECT_EQ(app.slotsNearStackEnd(kStackMarginWords), std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Console, LineFlood,
                         ::testing::Values(FloodCase{"every_30ms", 30}, FloodCase{"every_25ms", 25}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace system_test
