// The seeded torture program (tests/target/kernel/driven/
// SeededTortureProgram.cpp) for a list of seeds: each run goes on until the
// kernel has switched threads `kSwitchesPerSeed` times, within a bounded
// number of simulated cycles. The program checks the kernel's invariants
// before every step and stops at the first broken one; the host counts the
// switches, then checks the tables from outside and that the run did exercise
// every kind of step.
//
// The fixed list below runs in `make test` (a million switches in all). A
// longer list: KERNEL_TORTURE_SEEDS=FIRST:COUNT (tools/torture.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KernelBoard.h"

namespace kernel_test {
namespace {

constexpr uint64_t kSwitchesPerSeed = 125'000;
constexpr uint64_t kCyclesPerSwitchAtMost = 4'000;  // the time limit of a run

const char* const kFailures[] = {"none",         "the ring is open",      "an ended thread in the ring",
                                 "ring, slots in use and NumThread differ", "an Id twice",
                                 "a runnable thread starved",               "a stack outside its row",
                                 "a guard word broken",                     "semaphore units not conserved",
                                 "a FIFO value lost, repeated or out of order",
                                 "a mailbox value lost, repeated or out of order"};

std::vector<uint32_t> seeds() {
  std::vector<uint32_t> list;
  if (const char* range = std::getenv("KERNEL_TORTURE_SEEDS")) {
    const std::string text(range);
    const size_t colon = text.find(':');
    const uint32_t first = static_cast<uint32_t>(std::stoul(text.substr(0, colon)));
    const uint32_t count = colon == std::string::npos ? 1 : static_cast<uint32_t>(std::stoul(text.substr(colon + 1)));
    for (uint32_t n = 0; n < count; n++) list.push_back(first + n);
    return list;
  }
  return {1, 2, 3, 4, 5, 6, 7, 8};
}

class SeededTorture : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SeededTorture, InvariantsHoldThroughEveryStep) {
  KernelBoard kb("kernel_seeded_torture");
  kb.startScenario(GetParam(), 0);
  const uint32_t failed = kb.address("tortureFailed");
  uint64_t switches = 0;
  bool stoppedAtFailure = false;
  const bool ended = kb.runWithBreakpoints(kb.withSwitchExits({failed}), kSwitchesPerSeed * kCyclesPerSwitchAtMost, [&](uint32_t pc) {
    stoppedAtFailure = pc == failed;
    return !stoppedAtFailure && ++switches < kSwitchesPerSeed;
  });
  const uint32_t failure = kb.symbolWord("failure");
  ASSERT_FALSE(stoppedAtFailure) << kFailures[failure < std::size(kFailures) ? failure : 0] << " (slot or value "
                                 << kb.symbolWord("failureSlot") << ") after " << switches << " switches and "
                                 << kb.symbolWord("steps") << " steps";
  ASSERT_TRUE(ended) << "only " << switches << " switches in " << kSwitchesPerSeed * kCyclesPerSwitchAtMost
                     << " cycles";
  if (kb.symbolWord("addsInFlight") == 0) {
    for (const std::string& p : invariantProblems(kb.state())) ADD_FAILURE() << p;
  }
  for (const char* counter : {"fifoReceived", "mailReceived", "threadsAdded", "threadsEnded", "handlerRuns"})
    EXPECT_GT(kb.symbolWord(counter), 100u) << counter;
  RecordProperty("steps", std::to_string(kb.symbolWord("steps")));
  RecordProperty("longestGap", std::to_string(kb.symbolWord("longestGap")));
}

INSTANTIATE_TEST_SUITE_P(Kernel, SeededTorture, ::testing::ValuesIn(seeds()),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

}  // namespace
}  // namespace kernel_test
