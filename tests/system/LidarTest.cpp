// Lidar frames end to end: every good frame reaches the producer and the
// kernel FIFO, every corrupted one is counted in BadCheckSum2 and goes no
// further; a consumer that stops taking values makes the producer drop them;
// and how the pipeline's threads stand when the measurement run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "AppBoard.h"
#include "devices/PinRecorder.h"

namespace system_test {
namespace {

constexpr double kLidarMm = 800;
constexpr double kSettleMs = 200;    // the lidar's reset after the start-up commands, with margin
constexpr double kObserveMs = 1000;  // about 100 frames
constexpr vb::Pin kProducerPin{vb::Port::A, 16}, kConsumerPin{vb::Port::B, 4}, kDasPin{vb::Port::A, 8};
constexpr uint32_t kTogglesPerProducerRun = 3;
constexpr uint32_t kFifoHolds = 63;  // 64 slots, one always empty
constexpr uint32_t kBlockSize = 16;
constexpr uint32_t kRunSamples = 10000;
constexpr vb::Picos kFramePeriod = 10 * vb::kPicosPerMs;  // 100 frames per second
constexpr vb::Picos kStepTime = 10 * (vb::kPicosPerMs / 1000);
constexpr double kBlockWaitMs = 1000;  // a block of 16 frames takes 160 ms
constexpr unsigned kLine4 = 4;
constexpr uint32_t kConsumerId = 1;  // the first thread the start-up adds

struct CorruptionCase {
  const char* name;
  double fraction;
};

void PrintTo(const CorruptionCase& c, std::ostream* out) { *out << c.name; }

class Corruption : public ::testing::TestWithParam<CorruptionCase> {};

// A frame on the wire at either end of the window may be counted on one side only.
TEST_P(Corruption, BadFramesAreCountedAndGoodOnesReachTheFifo) {
  AppBoard app;
  app.board.lidar().set_distance(kLidarMm);
  app.board.lidar().set_corruption(GetParam().fraction, 7);
  app.runToPrompt();
  app.board.run_ms(kSettleMs);
  const uint64_t sent = app.board.lidar().frames_sent(), corrupted = app.board.lidar().frames_corrupted();
  const uint32_t bad = app.word("BadCheckSum2");
  vb::PinRecorder producer(app.board.chip().pads(), {kProducerPin});
  app.board.run_ms(kObserveMs);

  const long corruptedNow = long(app.board.lidar().frames_corrupted() - corrupted);
  const long goodNow = long(app.board.lidar().frames_sent() - sent) - corruptedNow;
  const long producerRuns = long(producer.changes().size() / kTogglesPerProducerRun);
  EXPECT_LE(std::labs(long(app.word("BadCheckSum2") - bad) - corruptedNow), 1);
  EXPECT_LE(std::labs(producerRuns - goodNow), 1);
  EXPECT_EQ(app.word("DataLost"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lidar, Corruption,
                         ::testing::Values(CorruptionCase{"none", 0.0}, CorruptionCase{"a_third", 0.33},
                                           CorruptionCase{"all", 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lidar, AllCorruptFramesLeaveTheFifoEmpty) {
  AppBoard app;
  app.board.lidar().set_corruption(1.0, 7);
  app.runToPrompt();
  app.board.run_ms(kSettleMs + kObserveMs);
  EXPECT_GT(app.word("BadCheckSum2"), 0u);
  EXPECT_EQ(app.word("PutPt"), app.word("GetPt"));
  for (uint32_t sample : app.words("x", 16)) EXPECT_EQ(sample, 0u);
}

// The consumer held asleep for `ticks` scheduler ticks, its Sleep written
// from outside as a debugger does: every tick passes it over and counts it down.
void stallConsumer(AppBoard& app, uint32_t ticks) {
  const std::vector<uint32_t> ids = app.threadIds();
  const auto slot = std::find(ids.begin(), ids.end(), kConsumerId) - ids.begin();
  ASSERT_LT(size_t(slot), ids.size()) << "no consumer thread";
  const uint32_t address = app.board.symbol_address("tcbs") + uint32_t(slot) * kTcbWords * 4 + TCB_SLEEP;
  ASSERT_TRUE(app.board.write_memory(address, &ticks, sizeof ticks));
}

TEST(Lidar, AStalledConsumerMakesTheProducerDropValues) {
  constexpr uint32_t kStallTicks = 1000;  // at least 2 s
  constexpr double kStalledMs = 1500;
  AppBoard app;
  app.board.lidar().set_distance(kLidarMm);
  app.runToPrompt();
  app.board.run_ms(kSettleMs);
  ASSERT_EQ(app.word("DataLost"), 0u);
  stallConsumer(app, kStallTicks);
  const uint64_t sent = app.board.lidar().frames_sent();
  app.board.run_ms(kStalledMs);
  const long frames = long(app.board.lidar().frames_sent() - sent);
  EXPECT_LE(std::labs(long(app.word("DataLost")) - (frames - long(kFifoHolds))), 1) << frames << " frames";
  const uint32_t putSlot = (app.word("PutPt") - app.word("GetPt")) / 4 % 64;
  EXPECT_EQ(putSlot, kFifoHolds) << "the FIFO stays full";

  app.board.run_ms(10 * kStallTicks);  // well past the stall: the consumer wakes and drains the FIFO
  const uint32_t lost = app.word("DataLost");
  app.board.run_ms(kSettleMs);
  EXPECT_EQ(app.word("DataLost"), lost) << "nothing lost once the consumer runs again";
  EXPECT_EQ(app.word("PutPt"), app.word("GetPt"));
}

// Runs the application to just after a block completes, about 300 ms before
// the measurement run ends, and from then on keeps frames out of the FIFO by
// corrupting them all: the consumer waits for the first value of a block.
void runToABlockBoundaryNearTheEnd(AppBoard& app, vb::PinRecorder& pins) {
  ASSERT_TRUE(app.runWhileNot([&] { return app.word("FilterWork") >= kRunSamples - 300; }, 50 * vb::kPicosPerMs,
                              kRunAfterPromptMs))
      << "the measurement run never came near its end";
  pins.clear();
  ASSERT_TRUE(app.runWhileNot([&] { return pins.changes_of(kConsumerPin).size() >= 2; }, kStepTime, kBlockWaitMs))
      << "no block completed";
  app.board.lidar().set_corruption(1.0, 7);
  const vb::Picos blockDone = pins.changes_of(kConsumerPin).back().time;
  ASSERT_LT(pins.changes_of(kProducerPin).back().time, blockDone) << "a frame arrived after the block's end";
  ASSERT_EQ(app.word("PutPt"), app.word("GetPt"));
}

// The DAS run that counts the last sample, from the DAS runs seen so far.
vb::Picos endOfRun(AppBoard& app, vb::PinRecorder& pins) {
  EXPECT_TRUE(app.runWhileNot([&] { return pins.changes_of(kDasPin).size() % 3 == 0; }, kStepTime, 2))
      << "a DAS run never ended";
  const auto das = pins.changes_of(kDasPin);
  const vb::Picos lastRun = das[das.size() - 3].time;
  return lastRun + (kRunSamples - app.word("FilterWork")) * vb::kPicosPerMs;
}

// The lidar is restarted so that its sixteenth frame, which completes a block,
// reaches the FIFO about 70 us before the run ends. The block's transform
// alone takes longer (about 120 us), so however soon the consumer runs, it
// checks the run's end after it and ends; the display gets the block's mean,
// draws it, then finds the run over, shows the sample count and ends.
TEST(Lidar, ADisplayNotWaitingWhenTheRunEndsShowsTheSampleCount) {
  // The last frame's start before the end: its 9 bytes take 781 us on the
  // wire, and the producer puts its value about 45 us after the last byte.
  constexpr vb::Picos kLead = 900 * (vb::kPicosPerMs / 1000);
  AppBoard app;
  app.board.lidar().set_distance(kLidarMm);
  app.runToPrompt();
  vb::PinRecorder pins(app.board.chip().pads(), {kConsumerPin, kProducerPin, kDasPin});
  runToABlockBoundaryNearTheEnd(app, pins);
  const vb::Picos end = endOfRun(app, pins);
  const vb::Picos restart = end - kLead - vb::TfLuna::kBootTime - kBlockSize * kFramePeriod;
  ASSERT_GT(restart, app.board.now());
  app.board.run_until(restart);
  app.board.lidar().restart();
  app.board.lidar().set_corruption(0.0, 7);
  pins.clear();
  app.board.run_ms(1000);

  const auto producer = pins.changes_of(kProducerPin);
  ASSERT_EQ(producer.size(), kBlockSize * kTogglesPerProducerRun) << "one block, then the run ended";
  EXPECT_LT(producer.back().time, end);
  EXPECT_EQ(app.word("FilterWork"), kRunSamples);
  EXPECT_EQ(app.screenRow(kLine4), padded("Num samples = 10000"));
  EXPECT_EQ(app.threadsInUse(), 2u) << "only the interpreter and the checksum thread remain";
}

// The frames stop half way through a block: the consumer waits for the rest
// and the display for a value, both for good, and line 4 stays empty.
TEST(Lidar, ARunEndingInTheMiddleOfABlockLeavesBothThreadsWaiting) {
  constexpr uint32_t kHalfBlock = kBlockSize / 2;
  AppBoard app;
  app.board.lidar().set_distance(kLidarMm);
  app.runToPrompt();
  vb::PinRecorder pins(app.board.chip().pads(), {kConsumerPin, kProducerPin, kDasPin});
  runToABlockBoundaryNearTheEnd(app, pins);
  app.board.lidar().set_corruption(0.0, 7);
  ASSERT_TRUE(app.runWhileNot(
      [&] { return pins.changes_of(kProducerPin).size() >= kHalfBlock * kTogglesPerProducerRun; }, vb::kPicosPerMs,
      kBlockWaitMs))
      << "half a block of frames never arrived";
  app.board.lidar().set_corruption(1.0, 7);
  app.runUntilMs(app.nowMs() + 1000);

  EXPECT_EQ(app.word("FilterWork"), kRunSamples);
  EXPECT_EQ(pins.changes_of(kConsumerPin).size(), 2u) << "no further block";
  EXPECT_EQ(app.screenRow(kLine4), padded(""));
  EXPECT_EQ(app.threadsInUse(), 4u);
}

}  // namespace
}  // namespace system_test
