// OS_Launch accepts slices of 7200 to 1048575 cycles: it programs SysTick and
// the two exception priorities and starts the first thread; outside that
// range nothing starts and the core stays with interrupts disabled.
#include <gtest/gtest.h>

#include <array>

#include "KernelBoard.h"

namespace kernel_test {
namespace {

constexpr uint32_t kSysTickCtrl = 0xE000E010u, kSysTickLoad = 0xE000E014u, kShpr3 = 0xE000ED20u;
constexpr uint32_t kAlternate = 1;

struct LaunchCase {
  uint32_t slice;
  bool starts;
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.slice; }

class LaunchBounds : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchBounds, StartsTheFirstThreadOnlyForSlicesInRange) {
  const LaunchCase c = GetParam();
  KernelBoard kb("kernel_timing");
  kb.startScenario(kAlternate, c.slice);
  kb.board.run_cycles(3 * 1048576);
  EXPECT_EQ(kb.symbolWord("started"), c.starts ? 1u : 0u);
  if (c.starts) {
    EXPECT_EQ(kb.word(kSysTickLoad), c.slice - 1);
    EXPECT_EQ(kb.word(kSysTickCtrl) & 0x7u, 0x7u);
    EXPECT_EQ(kb.word(kShpr3) >> 16, 0x80C0u);  // SysTick level 2, PendSV level 3
  } else {
    EXPECT_TRUE(kb.pcInside("stopSystem"));
    EXPECT_EQ(kb.board.machine().reg(vb::PRIMASK), 1u);
    EXPECT_EQ(kb.word(kSysTickCtrl) & 0x1u, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, LaunchBounds,
                         ::testing::Values(LaunchCase{7199, false}, LaunchCase{7200, true},
                                           LaunchCase{1048575, true}, LaunchCase{1048576, false},
                                           LaunchCase{0, false}),
                         [](const auto& info) { return "slice_" + std::to_string(info.param.slice); });

// The control blocks as a tool that knows only their seven fields finds
// them: 28 bytes a block, stackPointer, Id, Next, Priority, BlockPt, Sleep,
// Pid in that order, in ten threads added one after the other.
TEST(ThreadTable, EachBlockIsTheSevenFieldsInOrder) {
  constexpr uint32_t kNineAsleep = 9, kBlockBytes = 28, kRowBytes = 128 * 4;
  KernelBoard kb("kernel_timing");
  kb.startScenario(kNineAsleep, 20000);
  kb.board.run_cycles(40 * 20000);
  const uint32_t tcbs = kb.address("tcbs"), stacks = kb.address("stacks");
  ASSERT_EQ(kb.board.symbol("tcbs")->size, 10 * kBlockBytes);
  for (uint32_t slot = 0; slot < 10; slot++) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    std::array<uint32_t, 7> field;
    ASSERT_TRUE(kb.board.read_memory(tcbs + slot * kBlockBytes, field.data(), sizeof field));
    const auto [stackPointer, id, next, priority, blockPt, sleep, pid] = field;
    EXPECT_EQ(id, slot + 1) << "Id";
    EXPECT_EQ(next, tcbs + (slot + 1) % 10 * kBlockBytes) << "Next: the ring in the order of creation";
    EXPECT_EQ(priority, 0u) << "Priority";
    EXPECT_EQ(blockPt, 0u) << "BlockPt";
    EXPECT_EQ(pid, 0u) << "Pid";
    if (slot > 0) EXPECT_GT(sleep, 0u) << "Sleep: the sleepers";
    if (tcbs + slot * kBlockBytes == kb.symbolWord("RunPt")) continue;
    EXPECT_GE(stackPointer, stacks + slot * kRowBytes) << "stackPointer in its own row";
    EXPECT_LT(stackPointer, stacks + (slot + 1) * kRowBytes) << "stackPointer in its own row";
  }
}

}  // namespace
}  // namespace kernel_test
