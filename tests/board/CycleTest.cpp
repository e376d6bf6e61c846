// Cycle counts of the Cortex-M0+ timing table with zero wait states, for single
// instructions and for short sequences.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

struct CycleCase {
  const char* name;
  std::vector<uint16_t> code;
  unsigned steps;
  uint64_t cycles;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class CycleTest : public BoardTest, public ::testing::WithParamInterface<CycleCase> {
 protected:
  // Registers and stack that keep every case's accesses and branches valid.
  void prepare() {
    constexpr uint32_t kTarget = (kCode + 0x20) | 1;
    m.set_reg(0, kData);
    m.set_reg(1, kData + 0x40);
    m.set_reg(2, kTarget);
    m.set_reg(vb::SP, kStackTop - 12);
    for (uint32_t a = kStackTop - 12; a < kStackTop; a += 4) poke(a, kTarget);
  }
};

TEST_P(CycleTest, MatchesTimingTable) {
  Program p(kCode);
  p << GetParam().code;
  start(p);
  prepare();
  uint64_t before = m.cycles();
  steps(GetParam().steps);
  EXPECT_EQ(m.cycles() - before, GetParam().cycles);
}

std::vector<uint16_t> cat(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const CycleCase kCases[] = {
    {"alu", {movs(3, 1), adds(3, 3, 3), dp(ROR, 3, 3), dp(MUL, 3, 3)}, 4, 4},
    {"load_store", {ldr(3, 0, 0), str(3, 0, 4), ldrb(3, 0, 1), ls_reg(LDRSH_R, 3, 0, 4)}, 4, 8},
    {"load_literal", {ldr_lit(3, 0), kNop}, 1, 2},
    {"push_with_lr_counts_lr", {push(0b1, true)}, 1, 3},
    {"push_four", {push(0b1111)}, 1, 5},
    {"pop_one", {pop(0b1)}, 1, 2},
    {"pop_with_pc_counts_pc", {pop(0b11, true)}, 1, 6},  // 3 + N, N = 3 with PC
    {"pop_only_pc", {sub_sp(0), pop(0, true)}, 2, 1 + 4},
    {"ldm_three", {ldm(0, 0b1110)}, 1, 4},
    {"stm_two", {stm(1, 0b1100)}, 1, 3},
    {"branch", {b(0x20)}, 1, 2},
    {"branch_with_link", bl(0x20), 1, 3},
    {"bx", {bx(2)}, 1, 2},
    {"blx", {blx(2)}, 1, 2},
    {"mov_pc", {mov(15, 2)}, 1, 2},
    {"add_pc", {add_hi(15, 3)}, 1, 2},
    {"cond_taken", {b_cond(NE, 0x20)}, 1, 2},  // flags are clear after reset
    {"cond_not_taken", {b_cond(EQ, 0x20)}, 1, 1},
    {"msr_mrs_barriers", cat({msr(PRIMASK, 3), mrs(3, PRIMASK), dsb(), dmb(), isb()}), 5, 15},
    {"hints", {kNop, kYield, kSev, kWfe}, 4, 1 + 1 + 1 + 2},
    {"cps_and_adr", {kCpsid, kCpsie, adr(3, 0), add_sp(0)}, 4, 4},
    {"extend_reverse", {sxtb(3, 3), uxth(3, 3), rev(3, 3), revsh(3, 3)}, 4, 4},
};
INSTANTIATE_TEST_SUITE_P(Instructions, CycleTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SequenceCycleTest : public BoardTest {};

// "SUBS r0,#4; NOP; BCS back" costs 1 + 1 + 2 per iteration; the last falls through in 3.
TEST_F(SequenceCycleTest, CountdownLoopCostsFourCyclesPerIteration) {
  Program p(kCode);
  unsigned loop = p.label();
  p.bind(loop);
  p << subs_i8(0, 4) << kNop;
  p.b_to(CS, loop);
  p << kNop;
  start(p);
  m.set_reg(0, 40);  // ten iterations branch back; the eleventh borrows and falls through
  uint64_t before = m.cycles();
  for (int step = 0; step < 100 && reg(vb::PC) != kCode + 6; step++) steps(1);
  ASSERT_EQ(reg(vb::PC), kCode + 6) << "the loop never fell through";
  EXPECT_EQ(m.cycles() - before, 10 * 4 + 3u);
  EXPECT_EQ(m.instructions(), 33u);
}

// A call and return: BL 3, PUSH {r4,lr} 3, POP {r4,pc} 5.
TEST_F(SequenceCycleTest, CallAndReturnThroughStack) {
  Program p(kCode);
  unsigned fn = p.label();
  p.bl_to(fn);
  p << kNop;
  p.bind(fn);
  p << push(0b10000, true) << movs(4, 1) << pop(0b10000, true);
  start(p);
  uint64_t before = m.cycles();
  steps(4);
  EXPECT_EQ(reg(vb::PC), kCode + 4);
  EXPECT_EQ(m.cycles() - before, 3 + 3 + 1 + 5u);
}

TEST_F(SequenceCycleTest, RunCyclesStopsAtTheFirstInstructionBoundaryPastTheLimit) {
  Program p(kCode);
  unsigned loop = p.label();
  p.bind(loop);
  p << ldr(1, 0, 0);  // 2 cycles
  p.b_to(loop);       // 2 cycles
  start(p);
  m.set_reg(0, kData);
  auto stop = m.run_cycles(101);
  EXPECT_EQ(stop.reason, vb::Stop::Limit);
  EXPECT_EQ(m.cycles(), 102u);
  EXPECT_EQ(m.instructions(), 51u);
}

}  // namespace
}  // namespace vbtest
