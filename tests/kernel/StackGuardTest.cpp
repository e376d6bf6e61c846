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

// A handler nested in the switch that leaves the thread in slot 1, whose row
// is nearly full, runs past that row's bottom, into the saved context of the
// thread in slot 0. Raised at every instruction from the tick's entry to the
// end of PendSV: on that row, it is caught before slot 0 is resumed; on the
// incoming thread's row (once PendSV has swapped), it overflows nothing.
TEST(StackGuard, AHandlerOverflowingTheRowAtEveryInstructionOfTheSwitchIsCaught) {
  constexpr uint32_t kNestedOverflow = 2, kRowBytes = 128 * 4;
  uint64_t tick = 0, last = 0;
  {
    KernelBoard kb("kernel_guard");
    kb.startScenario(kNestedOverflow, 0);
    ASSERT_TRUE(kb.runTo("SysTick_Handler", 20 * kBudget));
    ASSERT_EQ(kb.state().slotOf(kb.symbolWord("RunPt")), 1) << "the tick should interrupt the thread holding its row";
    tick = kb.board.instructions();
    ASSERT_TRUE(kb.runTo("pendSvSwitchExit", kBudget));
    last = kb.board.instructions() + 1;
  }
  const uint32_t deepRow = 1;
  unsigned caught = 0, elsewhere = 0;
  for (uint64_t k = tick; k <= last; k++) {
    SCOPED_TRACE("raised at instruction " + std::to_string(k - tick) + " of " + std::to_string(last - tick));
    KernelBoard kb("kernel_guard");
    kb.startScenario(kNestedOverflow, 0);
    kb.board.pend_irq_at_instruction(k, kTestIrq);
    const uint32_t stacks = kb.address("stacks");
    const uint32_t turnsBefore = [&] {
      kb.runTo("SysTick_Handler", 20 * kBudget);
      return kb.symbolWord("victimTurns");
    }();
    const bool stopped = kb.runTo("stackOverflowStop", 20 * kBudget);
    const uint32_t sp = kb.symbolWord("handlerSp");
    ASSERT_NE(sp, 0u) << "the interrupt never ran";
    const bool onDeepRow = sp >= stacks + deepRow * kRowBytes && sp < stacks + (deepRow + 1) * kRowBytes;
    if (onDeepRow) {
      EXPECT_TRUE(stopped) << "an overflow on the outgoing row went unnoticed";
      EXPECT_EQ(kb.board.machine().reg(vb::R0), kb.address("tcbs") + deepRow * kTcbBytes);
      EXPECT_EQ(kb.symbolWord("victimTurns"), turnsBefore) << "the overwritten thread was resumed";
      caught++;
    } else {
      EXPECT_FALSE(stopped) << "a stop without an overflow (the handler ran at 0x" << std::hex << sp << ")";
      elsewhere++;
    }
  }
  EXPECT_GT(caught, 20u) << "the sweep should land on the outgoing row through the tick and PendSV";
}

}  // namespace
}  // namespace kernel_test
