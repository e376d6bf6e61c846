// Button S2: each press accepted by the 20 ms debounce adds one status-page
// thread, which ends by itself and frees its slot.
#include <gtest/gtest.h>


#include "AppBoard.h"

namespace system_test {
namespace {

constexpr double kHoldMs = 3;         // each press lasts this long, shorter than any gap
constexpr double kPageDoneMs = 1'000;  // 50 ms of sleep and six lines per page, pages taking turns
constexpr uint32_t kThreadsAtRest = 4;
// The debounce counts from launch as from an accepted press: presses start
// this long after the prompt, which comes soon after launch.
constexpr double kFirstPressMs = 50;

// Presses S2 at each of `offsets` (ms) after kFirstPressMs from now.
void pressAt(AppBoard& app, const std::vector<double>& offsets) {
  const double first = app.nowMs() + kFirstPressMs;
  for (double offset : offsets) {
    app.board.launchpad().s2().press_at(ms(first + offset));
    app.board.launchpad().s2().release_at(ms(first + offset + kHoldMs));
  }
}

struct PressCase {
  const char* name;
  std::vector<double> offsets;
  uint32_t pagesStarted;
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

class Presses : public ::testing::TestWithParam<PressCase> {};

TEST_P(Presses, AddOneStatusThreadPerAcceptedPress) {
  const PressCase& c = GetParam();
  AppBoard app;
  app.runToPrompt();
  const uint32_t created = app.word("NumCreated");
  pressAt(app, c.offsets);
  app.board.run_ms(kFirstPressMs + c.offsets.back() + kPageDoneMs);
  EXPECT_EQ(app.word("NumCreated"), created + c.pagesStarted);
  EXPECT_EQ(app.word("ThreadId"), kThreadsAtRest + c.pagesStarted) << "identifiers handed out";
  EXPECT_EQ(app.threadsInUse(), kThreadsAtRest) << "every status thread has ended";
  EXPECT_EQ(app.slotsNearStackEnd(kStackMarginWords), std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(S2, Presses,
                         ::testing::Values(PressCase{"one", {0}, 1},
                                           PressCase{"two_15ms_apart", {0, 15}, 1},
                                           PressCase{"two_25ms_apart", {0, 25}, 2},
                                           PressCase{"three_30ms_apart", {0, 30, 60}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The interpreter's "robot" runs the button task in its own thread.
TEST(S2, RobotCommandAddsAStatusThread) {
  AppBoard app;
  app.runToPrompt();
  app.board.run_ms(kFirstPressMs);
  const uint32_t created = app.word("NumCreated");
  app.command("robot");
  app.board.run_ms(kPageDoneMs);
  EXPECT_EQ(app.word("NumCreated"), created + 1);
  EXPECT_EQ(app.threadsInUse(), kThreadsAtRest);
}

}  // namespace
}  // namespace system_test
