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

// "robot" runs S2Push in the interpreter thread while the button's interrupt
// can run it too. A press landing at any cycle of the thread's S2Push, from
// its first instruction until well into the thread it adds, finds exactly
// one of the two calls accepting it: each "robot" with its press adds one
// page. Pages of earlier steps may still be drawing; two at most, so that
// even a step that wrongly added two threads finds a free slot.
TEST(S2, PressDuringRobotsButtonTaskAddsOnePage) {
  constexpr uint64_t kSweepCycles = 80;
  constexpr double kCoreCyclePs = 12'500;  // 80 MHz
  constexpr double kEntryWaitMs = 100, kSlotWaitMs = 2'000;
  constexpr uint32_t kPagesDrawing = 2;
  AppBoard app;
  app.runToPrompt();
  const uint32_t entry = app.board.symbol_address("S2Push") & ~1u;
  const auto waitForThreads = [&](uint32_t most) {
    const double limitMs = app.nowMs() + kSlotWaitMs;
    while (app.threadsInUse() > most && app.nowMs() < limitMs) app.board.run_ms(5);
    return app.threadsInUse() <= most;
  };
  for (uint64_t offset = 0; offset <= kSweepCycles; offset++) {
    ASSERT_TRUE(waitForThreads(kThreadsAtRest + kPagesDrawing)) << "pages never ended";
    app.board.run_ms(kFirstPressMs);  // past the debounce time of the last page
    const uint32_t created = app.word("NumCreated");
    app.board.machine().set_breakpoint(entry, true);
    app.board.type("robot\r");
    const vb::StopInfo stop = app.board.run_until(app.board.now() + ms(kEntryWaitMs));
    app.board.machine().set_breakpoint(entry, false);
    ASSERT_EQ(stop.reason, vb::Stop::Breakpoint) << "robot never reached S2Push: " << stop.message;
    ASSERT_EQ(app.board.machine().reg(vb::XPSR) & 0x3F, 0u) << "S2Push in the interpreter thread";
    const vb::Picos pressAt = app.board.now() + vb::Picos(double(offset) * kCoreCyclePs);
    app.board.launchpad().s2().press_at(pressAt);
    app.board.launchpad().s2().release_at(pressAt + ms(kHoldMs));
    app.board.run_ms(kHoldMs + 1);
    EXPECT_EQ(app.word("NumCreated"), created + 1) << "press at cycle " << offset << " of S2Push";
  }
  ASSERT_TRUE(waitForThreads(kThreadsAtRest)) << "pages never ended";
  EXPECT_EQ(app.slotsNearStackEnd(kStackMarginWords), std::vector<uint32_t>{});
}

}  // namespace
}  // namespace system_test
