// Three threads keep their own values in R0-R12 while they are switched
// hundreds of times, by the tick and by PendSV requests raised at arbitrary
// cycles: every register, R8-R11 included, must come back as it was.
#include <gtest/gtest.h>

#include "KernelBoard.h"

namespace kernel_test {
namespace {

constexpr uint32_t kTorturers = 3;

struct Outcome {
  bool finished;
  uint32_t switches;
};

// Runs `rounds` rounds per thread (about 2000 cycles each) to the end.
Outcome runTorture(KernelBoard& kb, uint32_t rounds, uint32_t slice, uint64_t budget) {
  kb.startScenario(rounds, slice);
  Outcome outcome{false, 0};
  const uint32_t finished = kb.address("scenarioFinished");
  kb.runWithBreakpoints(kb.withSwitchExits({finished}), budget, [&](uint32_t pc) {
    if (pc != finished) {
      outcome.switches++;
      return true;
    }
    outcome.finished = true;
    return false;
  });
  return outcome;
}

// torture::results: {rounds, corrupted} per thread.
void expectIntactRegisters(KernelBoard& kb, uint32_t rounds) {
  const uint32_t results = kb.address("_ZN7torture7resultsE");
  for (uint32_t t = 0; t < kTorturers; t++) {
    EXPECT_EQ(kb.word(results + 8 * t), rounds) << "thread " << t;
    EXPECT_EQ(kb.word(results + 8 * t + 4), 0u) << "thread " << t << ": mask of registers that changed";
  }
}

TEST(RegisterIntegrity, SurvivesHundredsOfTicks) {
  constexpr uint32_t kRounds = 400, kSlice = 7200;
  KernelBoard kb("kernel_torture");
  const Outcome outcome = runTorture(kb, kRounds, kSlice, 20'000'000);
  ASSERT_TRUE(outcome.finished);
  EXPECT_GE(outcome.switches, 300u);
  expectIntactRegisters(kb, kRounds);
}

// Switch requests (what ContextSwitch does: the asking thread, then PendSV
// pended) at pseudo-random cycles land anywhere in the threads' code, also in
// the stretches where R8-R12 hold the only copy of a value.
TEST(RegisterIntegrity, SurvivesSwitchesAtArbitraryInstructions) {
  constexpr uint32_t kRounds = 150, kPends = 500;
  constexpr uint64_t kBudget = 20'000'000;
  KernelBoard kb("kernel_torture");
  kb.startScenario(kRounds, kQuietSlice);
  const uint32_t finished = kb.address("scenarioFinished");
  Outcome outcome{false, 0};
  const auto runFor = [&](uint64_t cycles) {
    kb.runWithBreakpoints(kb.withSwitchExits({finished}), cycles, [&](uint32_t pc) {
      outcome.finished = pc == finished;
      outcome.switches += !outcome.finished;
      return !outcome.finished;
    });
  };
  runFor(200'000);  // past the start-up
  uint32_t lcg = 12345;
  for (uint32_t n = 0; n < kPends && !outcome.finished; n++) {
    lcg = lcg * 1103515245u + 12345u;
    runFor(300 + (lcg >> 16) % 1500);
    kb.board.machine().pend_exception(kPendSV);
  }
  if (!outcome.finished) runFor(kBudget);
  ASSERT_TRUE(outcome.finished);
  EXPECT_GE(outcome.switches, 400u);
  expectIntactRegisters(kb, kRounds);
}

}  // namespace
}  // namespace kernel_test
