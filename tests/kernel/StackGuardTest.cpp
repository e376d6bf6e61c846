// The stack guard: a thread whose stack runs past the bottom of its row stops
// the system as it is switched out, in stackOverflowStop with interrupts
// disabled and its control block in R0, before the neighbour whose saved
// context it overwrote is resumed. A thread that stays inside its row runs on.
#include <gtest/gtest.h>

#include "KernelBoard.h"

namespace kernel_test {
namespace {

constexpr uint64_t kBudget = 200'000;
constexpr uint32_t kTcbBytes = sizeof(Tcb);

TEST(StackGuard, OverflowStopsAtTheSwitchWithTheThreadInR0) {
  KernelBoard kb("kernel_guard");
  kb.startScenario(1, 0);
  ASSERT_TRUE(kb.runTo("stackOverflowStop", kBudget)) << "the overflow went unnoticed";
  kb.board.run_cycles(1000);
  EXPECT_TRUE(kb.pcInside("stackOverflowStop"));
  EXPECT_EQ(kb.board.machine().reg(vb::R0), kb.address("tcbs") + 1 * kTcbBytes);
  EXPECT_EQ(kb.board.machine().reg(vb::PRIMASK), 1u);
  EXPECT_EQ(kb.symbolWord("deepWrites"), 1u);
  EXPECT_EQ(kb.symbolWord("victimTurns"), 1u) << "the overwritten thread was resumed";
}

TEST(StackGuard, ThreadWithinItsRowRunsOn) {
  KernelBoard kb("kernel_guard");
  kb.startScenario(0, 0);
  EXPECT_FALSE(kb.runTo("stackOverflowStop", kBudget));
  EXPECT_GT(kb.symbolWord("deepWrites"), 100u);
  EXPECT_GT(kb.symbolWord("victimTurns"), 100u);
}

}  // namespace
}  // namespace kernel_test
