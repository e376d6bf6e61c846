// The profiling pins while the application runs: each pin is toggled by its
// one writer, in that writer's pattern, once per run of the writer. One window
// of the running application, with lidar frames, a press of S2 and the
// checksum thread, is recorded once and examined pin by pin.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "AppBoard.h"
#include "devices/PinRecorder.h"

namespace system_test {
namespace {

constexpr double kSettleMs = 200;  // the lidar restarts after the start-up commands
constexpr double kWindowMs = 600;
constexpr double kPressAfterMs = 100;
constexpr double kHoldMs = 3;
constexpr uint32_t kBlockSize = 16;  // lidar values per transform

using vb::Pin;
using vb::Port;

constexpr Pin kLed1{Port::A, 0}, kDas{Port::A, 8}, kS2Push{Port::A, 9}, kProducer{Port::A, 16}, kDisplay{Port::B, 1},
    kConsumer{Port::B, 4}, kVirus{Port::B, 20}, kSysTick{Port::B, 22}, kTimg8{Port::B, 26}, kTimg7{Port::B, 27};

// What ran during the window, counted independently of the pins.
struct Window {
  std::vector<vb::PinChange> changes;
  double ms = 0;
  double lidarFrames = 0;
  double checksumPasses = 0;
  double presses = 0;
};

double toNs(vb::Picos t) { return double(t) / 1000.0; }

// The toggles of `pin`, split where two toggles lie more than `gap` apart.
std::vector<std::vector<vb::Picos>> bursts(const Window& w, Pin pin, vb::Picos gap) {
  std::vector<std::vector<vb::Picos>> runs;
  for (const vb::PinChange& change : w.changes) {
    if (!(change.pin == pin)) continue;
    if (runs.empty() || change.time - runs.back().back() > gap) runs.emplace_back();
    runs.back().push_back(change.time);
  }
  return runs;
}

size_t togglesOf(const Window& w, Pin pin) {
  return size_t(std::count_if(w.changes.begin(), w.changes.end(), [&](const vb::PinChange& c) { return c.pin == pin; }));
}

struct PinCase {
  const char* name;
  Pin pin;
  double (*runs)(const Window&);  // runs of the writer in the window
  double tolerance;               // in runs: a run at either edge of the window may be cut
  unsigned togglesPerRun;
  // For writers in interrupt handlers, whose toggles of one run come close
  // together: the longest gap inside a run, and the range of the first gap.
  vb::Picos burstGap = 0;
  double firstGapMinNs = 0, firstGapMaxNs = 0;
};

void PrintTo(const PinCase& c, std::ostream* out) { *out << c.name; }

constexpr vb::Picos kUs = vb::kPicosPerMs / 1000;
// Two DOUTTGL stores in a row: a pulse a few cycles wide.
constexpr double kBackToBackNs = 100;
// The analog sample between DAS's first two toggles: one 1.2 us conversion.
constexpr double kSampleMinNs = 1200, kSampleMaxNs = 5000;

const PinCase kPins[] = {
    {"PA0_LED1", kLed1, [](const Window&) { return 0.0; }, 0, 1},
    {"PA8_DAS", kDas, [](const Window& w) { return w.ms; }, 1, 3, 50 * kUs, kSampleMinNs, kSampleMaxNs},
    {"PA9_S2Push", kS2Push, [](const Window& w) { return w.presses; }, 0, 3, 50 * kUs, 0, kBackToBackNs},
    {"PA16_Producer", kProducer, [](const Window& w) { return w.lidarFrames; }, 1, 3, 50 * kUs, 0, 50'000},
    {"PB1_Display", kDisplay, [](const Window& w) { return w.lidarFrames / kBlockSize; }, 1, 3},
    {"PB4_Consumer", kConsumer, [](const Window& w) { return w.lidarFrames / kBlockSize; }, 1, 2},
    {"PB20_VirusDetector", kVirus, [](const Window& w) { return w.checksumPasses; }, 1, 1},
    {"PB26_TIMG8", kTimg8, [](const Window&) { return 0.0; }, 0, 1},
    {"PB27_TIMG7", kTimg7, [](const Window& w) { return w.ms; }, 1, 1},
};

// The window, recorded on first use and shared by every test here.
const Window& recordedWindow() {
  static const Window window = [] {
    Window w;
    AppBoard app;
    app.board.lidar().set_distance(1000);
    app.runToPrompt();
    app.board.run_ms(kSettleMs);
    const std::vector<Pin> all{kLed1, kDas, kS2Push, kProducer, kDisplay, kConsumer, kVirus, kSysTick, kTimg8, kTimg7};
    vb::PinRecorder recorder(app.board.chip().pads(), all);
    const uint64_t frames = app.board.lidar().frames_sent();
    const uint32_t checks = app.word("Checks");
    const vb::Picos start = app.board.now();
    app.board.launchpad().s2().press_at(start + ms(kPressAfterMs));
    app.board.launchpad().s2().release_at(start + ms(kPressAfterMs + kHoldMs));
    app.board.run_ms(kWindowMs);
    EXPECT_LE(app.word("FilterWork"), 9999u) << "the window lies inside the measurement run";
    w.changes = recorder.changes();
    w.ms = kWindowMs;
    w.lidarFrames = double(app.board.lidar().frames_sent() - frames);
    w.checksumPasses = double(app.word("Checks") - checks);
    w.presses = 1;
    return w;
  }();
  return window;
}

class ProfilingPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(ProfilingPin, TogglesOncePerPatternStepOfEachRun) {
  const PinCase& c = GetParam();
  const double expected = c.runs(recordedWindow());
  const size_t toggles = togglesOf(recordedWindow(), c.pin);
  EXPECT_NEAR(double(toggles), expected * c.togglesPerRun, c.tolerance * c.togglesPerRun)
      << "runs expected: " << expected;
  if (expected > 0) {
    EXPECT_GT(toggles, 0u);
  }
}

class HandlerPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(HandlerPin, EachRunIsOneBurstInItsPattern) {
  const PinCase& c = GetParam();
  const auto runs = bursts(recordedWindow(), c.pin, c.burstGap);
  ASSERT_FALSE(runs.empty());
  for (size_t i = 0; i < runs.size(); i++) {
    const bool atEdge = i == 0 || i + 1 == runs.size();
    if (atEdge && runs[i].size() < c.togglesPerRun) continue;  // cut by the window
    ASSERT_EQ(runs[i].size(), c.togglesPerRun) << "run " << i << " at " << toNs(runs[i][0]) << " ns";
    const double firstGapNs = toNs(runs[i][1] - runs[i][0]);
    EXPECT_GE(firstGapNs, c.firstGapMinNs) << "run " << i;
    EXPECT_LE(firstGapNs, c.firstGapMaxNs) << "run " << i;
  }
}

std::vector<PinCase> handlerPins() {
  std::vector<PinCase> handlers;
  std::copy_if(std::begin(kPins), std::end(kPins), std::back_inserter(handlers),
               [](const PinCase& c) { return c.burstGap != 0; });
  return handlers;
}

auto caseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Pins, ProfilingPin, ::testing::ValuesIn(kPins), caseName);
INSTANTIATE_TEST_SUITE_P(Pins, HandlerPin, ::testing::ValuesIn(handlerPins()), caseName);

// TIMG7's handler toggles PB27 on each zero event just before it runs DAS.
TEST(ProfilingPins, TimerHandlerMarksEachDasRunJustBeforeIt) {
  const auto timer = bursts(recordedWindow(), kTimg7, 0);
  const auto das = bursts(recordedWindow(), kDas, 50 * kUs);
  ASSERT_GE(timer.size(), kWindowMs - 1);
  size_t next = 0;
  for (const auto& mark : timer) {
    while (next < das.size() && das[next][0] < mark[0]) next++;
    if (next == das.size()) break;  // the window ended between the two
    EXPECT_LT(toNs(das[next][0] - mark[0]), 2000.0) << "at " << toNs(mark[0]) << " ns";
  }
}

// SysTick pulses PB22 on entry and toggles it once more on leaving. The pulse
// is two stores in a row, unless a handler of higher priority (TIMG7, UART2,
// UART0, GROUP1; a byte of UART2 leaves no mark on any pin) lands between
// them, which a few ticks of the window meet. The kernel restarts the slice
// whenever a thread gives up the processor, so ticks come at least one 2 ms
// slice apart; the checksum thread, which never gives it up, keeps most
// slices whole.
TEST(ProfilingPins, SysTickMarksEveryTickInItsPattern) {
  constexpr double kSliceMs = 2;
  constexpr double kLongestPreemptionNs = 10'000;
  const auto ticks = bursts(recordedWindow(), kSysTick, 50 * kUs);
  EXPECT_LE(double(ticks.size()), kWindowMs / kSliceMs + 1);
  EXPECT_GE(double(ticks.size()), kWindowMs / kSliceMs * 0.8);
  size_t preempted = 0;
  for (size_t i = 1; i + 1 < ticks.size(); i++) {
    ASSERT_EQ(ticks[i].size(), 3u) << "tick " << i;
    const double pulseNs = toNs(ticks[i][1] - ticks[i][0]);
    if (pulseNs > kBackToBackNs) preempted++;
    EXPECT_LE(pulseNs, kLongestPreemptionNs) << "tick " << i;
    EXPECT_GE(toNs(ticks[i][0] - ticks[i - 1][0]), kSliceMs * 1e6 - 1000) << "tick " << i;
  }
  EXPECT_LE(preempted, ticks.size() / 10) << "pulses stretched by a handler";
}

}  // namespace
}  // namespace system_test
