// Lidar frames end to end: every good frame reaches the producer and the
// kernel FIFO, every corrupted one is counted in BadCheckSum2 and goes no
// further.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppBoard.h"
#include "devices/PinRecorder.h"

namespace system_test {
namespace {

constexpr double kLidarMm = 800;
constexpr double kSettleMs = 200;    // the lidar's reset after the start-up commands, with margin
constexpr double kObserveMs = 1000;  // about 100 frames
constexpr vb::Pin kProducerPin{vb::Port::A, 16};
constexpr uint32_t kTogglesPerProducerRun = 3;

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

}  // namespace
}  // namespace system_test
