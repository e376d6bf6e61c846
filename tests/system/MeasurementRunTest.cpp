// The 10 s measurement run, run once and examined by every test here: the
// reports of "lab2" and "jitter", the counters that stop with the run, the
// sampling that goes on, the lidar pipeline's last block and the checksum.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <numeric>
#include <sstream>

#include "AppBoard.h"
#include "devices/PinRecorder.h"

namespace system_test {
namespace {

constexpr uint32_t kJitterCells = 64;
constexpr double kLidarMm = 1234;
constexpr uint32_t kFlashBytes = 0x20000;

// "jitter" rows "\r\nTTT FFFFF " as a map from jitter to count.
std::map<uint32_t, uint32_t> jitterRows(const std::string& report) {
  std::map<uint32_t, uint32_t> rows;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line, '\n')) {
    uint32_t jitter, count;
    char extra;
    // Splitting at '\n' leaves the next row's '\r' at the end of each line, and the blank before
    // %c skips it. A row such as "  3   120 \r" therefore converts exactly 2 items. A heading
    // converts none, and a line with more text after the numbers converts 3, so both are dropped.
    if (std::sscanf(line.c_str(), "%u %u %c", &jitter, &count, &extra) == 2) rows[jitter] = count;
  }
  return rows;
}

class MeasurementRun : public ::testing::Test {
 protected:
  // Runs once for the suite, with the lidar target set before start-up. Some tests run this same
  // board further, so a test may rely only on values that no longer change once the run is over.
  static void SetUpTestSuite() {
    app = std::make_unique<AppBoard>();
    app->board.lidar().set_distance(kLidarMm);
    app->runToPrompt();
    app->board.run_ms(kRunAfterPromptMs);
  }
  static void TearDownTestSuite() { app.reset(); }

  static std::unique_ptr<AppBoard> app;
};

std::unique_ptr<AppBoard> MeasurementRun::app;

TEST_F(MeasurementRun, Lab2ShowsTheCountersOfTheWholeRun) {
  const std::string report = app->command("lab2");
  // The two measured values are read after the report was printed, which works because both stand
  // still by then. The search is for a substring, so other console text around the report does no
  // harm.
  const std::string expected = "\r\nLab 2 performance data"
                               "\r\nFilterWork    = 10000"
                               "\r\nMaxJitter(cyc)= " + std::to_string(app->word("MaxJitter")) +
                               "\r\nNumCreated    = 4"
                               "\r\nChecksWork    = " + std::to_string(app->word("ChecksWork")) +
                               "\r\nDataLost      = 0";
  EXPECT_NE(report.find(expected), std::string::npos) << report;
  // A count of 0 would match the report just as well, so it is ruled out separately.
  EXPECT_GT(app->word("ChecksWork"), 0u);
}

TEST_F(MeasurementRun, JitterCountsAddUpToEveryMeasuredPeriod) {
  const std::map<uint32_t, uint32_t> rows = jitterRows(app->command("jitter"));
  const std::vector<uint32_t> histogram = app->words("JitterHistogram", kJitterCells);
  uint32_t total = 0;
  for (const auto& [jitter, count] : rows) {
    // Must stop the test here, because jitter is the index into histogram on the next line.
    ASSERT_LT(jitter, kJitterCells);
    EXPECT_EQ(count, histogram[jitter]) << jitter;
    total += count;
  }
  // The first sample has no predecessor, so 10000 samples give 9999 periods. A filled cell missing
  // from the report would leave this total short while the histogram's own sum stays right.
  EXPECT_EQ(total, kRunSamples - 1);
  EXPECT_EQ(std::accumulate(histogram.begin(), histogram.end(), 0u), kRunSamples - 1);
}

TEST_F(MeasurementRun, MaxJitterIsTheLargestJitterCounted) {
  const std::vector<uint32_t> histogram = app->words("JitterHistogram", kJitterCells);
  uint32_t largest = 0;
  for (uint32_t cell = 0; cell < kJitterCells; cell++) {
    if (histogram[cell] != 0) largest = cell;
  }
  const uint32_t maxJitter = app->word("MaxJitter");
  // The last cell, 63, gives only a lower bound: a MaxJitter of 70 passes with it. Below that the
  // match is exact, so a largest cell of 12 requires 12.
  if (largest == kJitterCells - 1) {
    EXPECT_GE(maxJitter, largest);
  } else {
    EXPECT_EQ(maxJitter, largest);
  }
}

// After the run only the sample and the distance change.
TEST_F(MeasurementRun, SamplingGoesOnWhileTheCountersStand) {
  // Copied before the board runs on, to be compared after another 200 ms of sampling.
  const std::vector<uint32_t> histogram = app->words("JitterHistogram", kJitterCells);
  const uint32_t checksWork = app->word("ChecksWork"), maxJitter = app->word("MaxJitter");
  app->board.launchpad().infrared().set_distance(150);
  app->board.run_ms(100);
  const uint32_t near = app->word("Distance");
  app->board.launchpad().infrared().set_distance(600);
  app->board.run_ms(100);
  const uint32_t far = app->word("Distance");
  EXPECT_LT(near, far);
  // Both tolerances are 20 % of the distance set.
  EXPECT_NEAR(double(near), 150, 30);
  EXPECT_NEAR(double(far), 600, 120);
  EXPECT_EQ(app->word("FilterWork"), kRunSamples);
  EXPECT_EQ(app->words("JitterHistogram", kJitterCells), histogram);
  EXPECT_EQ(app->word("ChecksWork"), checksWork);
  EXPECT_EQ(app->word("MaxJitter"), maxJitter);
}

// After the run the acquisition task still pulses PA8 three times a run, the
// checksum thread still flips PB20, and lidar frames no longer reach the producer.
TEST_F(MeasurementRun, ProfilingPinsShowWhatStillRuns) {
  constexpr vb::Pin kDas{vb::Port::A, 8}, kProducer{vb::Port::A, 16}, kVirus{vb::Port::B, 20};
  // Created after the measurement run, so it sees only the toggles of the next 100 ms.
  vb::PinRecorder pins(app->board.chip().pads(), {kDas, kProducer, kVirus});
  const uint32_t putPt = app->word("PutPt");
  app->board.run_ms(100);
  // One run a millisecond with three toggles each makes 300 in 100 ms; the 3 allows for one run
  // more or less at the edges.
  EXPECT_NEAR(double(pins.changes_of(kDas).size()), 300, 3);
  EXPECT_TRUE(pins.changes_of(kProducer).empty());
  EXPECT_FALSE(pins.changes_of(kVirus).empty());
  EXPECT_EQ(app->word("PutPt"), putPt);
}

TEST_F(MeasurementRun, LastLidarBlockHoldsTheTargetDistance) {
  for (uint32_t sample : app->words("x", 16)) EXPECT_EQ(sample, uint32_t(kLidarMm));
  // For a constant input this is the value itself, 1234, not the sum 16 * 1234 = 19744.
  EXPECT_EQ(app->words("ReX", 1)[0], uint32_t(kLidarMm));
}

TEST_F(MeasurementRun, NoThreadComesNearTheEndOfItsStack) {
  // Comparing with an empty list makes a failure print the slots concerned.
  EXPECT_EQ(app->slotsNearStackEnd(kStackMarginWords), std::vector<uint32_t>{});
}

TEST_F(MeasurementRun, FlashChecksumNeverChanges) {
  std::vector<uint32_t> flash(kFlashBytes / 4);
  ASSERT_TRUE(app->board.read_memory(0, flash.data(), kFlashBytes));
  // The 0u start keeps the sum in 32 bits, where it wraps modulo 2^32.
  const uint32_t sum = std::accumulate(flash.begin(), flash.end(), 0u);
  EXPECT_EQ(app->word("ChecksumOriginal"), sum);
  EXPECT_EQ(app->word("Checksum"), sum);
  EXPECT_EQ(app->word("ChecksumErrors"), 0u);
  // Checks goes on counting after the run, while ChecksWork stopped with it.
  EXPECT_GT(app->word("Checks"), app->word("ChecksWork"));
}

}  // namespace
}  // namespace system_test
