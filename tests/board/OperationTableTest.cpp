// The operation table (VB_OPS) against the interpreter. Instances of every
// operation run one at a time, each twice: the second time with every
// register, flag and (for an operation that loads nothing) memory byte that
// its row says it does not read changed. The first run changes only what the
// row says it may write and costs the row's cycles; the second gives the same
// results, and the flags the row says it surely sets come out the same.
#include <array>
#include <random>

#include "BoardFixture.h"
#include "core/Translation.h"

namespace vbtest {
namespace {

using vb::Op;
namespace op_flags = vb::op_flags;

constexpr uint32_t kSramBase = 0x20200000u, kSramBytes = 0x8000;
constexpr uint32_t kLiterals = kCode + 4, kLiteralBytes = 0x400;  // what LDR Rt, [PC, #imm] reaches
constexpr unsigned kInstancesPerOperation = 16;

const char* const kNames[] = {
#define VB_OP_NAME(name, ...) #name,
    VB_OPS(VB_OP_NAME)
#undef VB_OP_NAME
};

// The core's state around one instruction: r[15] is PC, flags are op_flags.
struct State {
  std::array<uint32_t, 16> r{};
  uint8_t flags = 0;
  std::vector<uint8_t> sram = std::vector<uint8_t>(kSramBytes), literals = std::vector<uint8_t>(kLiteralBytes);
};

struct Outcome {
  bool completed = false;  // one instruction ran, without a fault or a stop
  State after;
  uint64_t cycles = 0;
};

// APSR's N, Z, C, V (bits 31-28) as op_flags, and back.
uint8_t from_apsr(uint32_t nzcv) {
  return uint8_t((nzcv & 8 ? op_flags::N : 0) | (nzcv & 4 ? op_flags::Z : 0) | (nzcv & 2 ? op_flags::C : 0) |
                 (nzcv & 1 ? op_flags::V : 0));
}
uint32_t to_apsr(uint8_t flags) {
  return (flags & op_flags::N ? 8u : 0) | (flags & op_flags::Z ? 4u : 0) | (flags & op_flags::C ? 2u : 0) |
         (flags & op_flags::V ? 1u : 0);
}

// The flags a row's `flags set` may change, whatever the values.
uint8_t may_set(uint8_t set) {
  uint8_t flags = set & op_flags::NZCV;
  if (set & (op_flags::C_by_imm | op_flags::C_by_reg)) flags |= op_flags::C;
  if (set & op_flags::MSR) flags |= op_flags::NZCV;
  return flags;
}

class OperationTableTest : public BoardTest, public ::testing::WithParamInterface<Op> {
 protected:
  OperationTableTest() {
    set_handler(1, kCode);  // reset
    m.set_bkpt_handler([](uint8_t) { return true; });
  }

  // Registers for the addresses of loads and stores: each low register half
  // an SRAM address (register + register lands in SRAM), or an SRAM address
  // (register + immediate does); SP with room on both sides.
  State initial(bool halves) {
    State s;
    for (unsigned n = 0; n < 15; ++n) s.r[n] = random();
    for (unsigned n = 0; n < 8; ++n)
      s.r[n] = halves ? kSramBase / 2 + 4 * (random() & 0xFF) : kSramBase + 0x400 + 4 * (random() & 0x3FF);
    s.r[vb::SP] = kStackTop - 0x800;
    s.r[vb::PC] = kCode;
    s.flags = random() & op_flags::NZCV;
    for (auto& byte : s.sram) byte = uint8_t(random());
    for (auto& byte : s.literals) byte = uint8_t(random());
    return s;
  }

  // `before` with everything the row of `op` says that the instance does not read changed.
  State unread_changed(const State& before, Op op, const vb::Operands& operands) {
    const vb::OpFacts& facts = vb::facts_of(op);
    State s = before;
    const uint32_t read = vb::registers_of(facts.reads, operands);
    for (unsigned n = 0; n < 15; ++n)
      if (!(read >> n & 1)) s.r[n] ^= (random() | 1) << 2;  // differs, and stays word-aligned
    s.flags ^= op_flags::NZCV & ~facts.flags_read;
    if (facts.memory != vb::op_memory::load && facts.memory != vb::op_memory::load_list) {
      for (auto& byte : s.sram) byte = uint8_t(~byte);
      for (auto& byte : s.literals) byte = uint8_t(~byte);
    }
    return s;
  }

  Outcome run(const std::array<uint16_t, 2>& code, const State& before) {
    m.load(kCode, code.data(), sizeof code);
    m.load(kLiterals, before.literals.data(), kLiteralBytes);
    m.debug_write(kSramBase, before.sram.data(), kSramBytes);
    m.reset();
    for (unsigned n = 0; n < 15; ++n) m.set_reg(n, before.r[n]);
    m.set_reg(vb::XPSR, to_apsr(before.flags) << 28 | 1u << 24);
    const uint64_t start = m.cycles();
    Outcome out;
    out.completed = m.step().reason == vb::Stop::Step && m.last_fault().empty();
    out.cycles = m.cycles() - start;
    for (unsigned n = 0; n < 16; ++n) out.after.r[n] = m.reg(n);
    out.after.flags = from_apsr(m.reg(vb::XPSR) >> 28);
    m.debug_read(kSramBase, out.after.sram.data(), kSramBytes);
    out.after.literals = before.literals;
    return out;
  }

  uint32_t random() { return uint32_t(rng_()); }

  std::mt19937 rng_{0x7AB1E};
};

// Whether what `get` picks of two runs agrees: the same result, or untouched by both.
template <class Get>
bool agrees(const State& in1, const State& out1, const State& in2, const State& out2, Get get) {
  return get(out1) == get(out2) || (get(out1) == get(in1) && get(out2) == get(in2));
}

// Instances of `op`: first halfwords spread over its encodings, with a BL's
// second halfword for WIDE (its others run in the interpreter, and mostly fault).
std::vector<std::array<uint16_t, 2>> instances_of(Op op) {
  std::vector<uint16_t> firsts;
  for (unsigned h = 0; h < 0x10000; ++h)
    if (vb::decode(uint16_t(h)) == op) firsts.push_back(uint16_t(h));
  std::vector<std::array<uint16_t, 2>> out;
  const size_t stride = std::max<size_t>(1, firsts.size() / kInstancesPerOperation);
  for (size_t i = 0; i < firsts.size(); i += stride) out.push_back({firsts[i], uint16_t(0xF800 | (i * 0x9E5 & 0x7FF))});
  return out;
}

// One run against the row: what it cost, and nothing changed but what the row
// says that the instance may write.
void expect_writes_and_cost(Op op, const vb::Operands& operands, const State& in, const Outcome& run) {
  const vb::OpFacts& facts = vb::facts_of(op);
  const State& out = run.after;
  const bool taken = out.r[vb::PC] != kCode + (op == Op::WIDE ? 4 : 2);
  const bool not_taken = vb::is_conditional_branch(uint8_t(op)) && !taken;
  EXPECT_EQ(run.cycles, not_taken ? vb::kNotTakenCycles : facts.cycles_with(operands.c));
  const uint32_t may_write = vb::registers_of(facts.writes, operands);
  for (unsigned n = 0; n < 15; ++n)
    EXPECT_TRUE(out.r[n] == in.r[n] || may_write >> n & 1) << "writes r" << std::dec << n;
  if (!(may_write >> 15 & 1)) EXPECT_FALSE(taken) << "branches";
  const uint8_t kept = uint8_t(~may_set(facts.flags_set));
  EXPECT_EQ(out.flags & kept, in.flags & kept) << "sets flags";
  if (facts.memory != vb::op_memory::store && facts.memory != vb::op_memory::store_list)
    EXPECT_TRUE(out.sram == in.sram) << "stores";
}

// Two runs, the second with what the row says that the instance does not
// read changed: the same cost and results, and the same flags it surely sets.
void expect_reads(Op op, const vb::Operands& operands, const State& in1, const Outcome& run1, const State& in2,
                  const Outcome& run2) {
  const State &out1 = run1.after, &out2 = run2.after;
  EXPECT_EQ(run2.cycles, run1.cycles);
  for (unsigned n = 0; n < 16; ++n)
    EXPECT_TRUE(agrees(in1, out1, in2, out2, [n](const State& s) { return s.r[n]; })) << "reads r" << std::dec << n;
  for (uint8_t flag : {op_flags::N, op_flags::Z, op_flags::C, op_flags::V})
    EXPECT_TRUE(agrees(in1, out1, in2, out2, [flag](const State& s) { return s.flags & flag; })) << "reads flags";
  const uint8_t sure = vb::facts_of(op).sure_flags(operands.imm);
  EXPECT_EQ(out1.flags & sure, out2.flags & sure) << "keeps flags it surely sets";
  for (uint32_t i = 0; i < kSramBytes; ++i)
    if (!agrees(in1, out1, in2, out2, [i](const State& s) { return s.sram[i]; }))
      return void(ADD_FAILURE() << "reads memory, or stores what it does not read, at 0x" << std::hex << kSramBase + i);
}

TEST_P(OperationTableTest, InstancesDoWhatTheRowSays) {
  const Op op = GetParam();
  unsigned ran = 0;
  for (const auto& code : instances_of(op)) {
    SCOPED_TRACE(::testing::Message() << std::hex << "encoding 0x" << code[0] << " 0x" << code[1]);
    const vb::Operands operands = vb::operands_of(op, code[0], code[1], kCode);
    for (bool halves : {true, false}) {
      const State in1 = initial(halves);
      const Outcome run1 = run(code, in1);
      if (!run1.completed) continue;  // an address the setup does not reach
      ++ran;
      expect_writes_and_cost(op, operands, in1, run1);
      const State in2 = unread_changed(in1, op, operands);
      const Outcome run2 = run(code, in2);
      ASSERT_TRUE(run2.completed) << "reads what the row does not say";
      expect_reads(op, operands, in1, run1, in2, run2);
      break;
    }
  }
  if (op != Op::UNDEFINED) EXPECT_GT(ran, 0u) << "no instance ran";
}

std::vector<Op> every_operation() {
  std::vector<Op> ops;
  for (unsigned op = 0; op < unsigned(Op::kCount); ++op) ops.push_back(Op(op));
  return ops;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OperationTableTest, ::testing::ValuesIn(every_operation()),
                         [](const auto& info) { return std::string(kNames[unsigned(info.param)]); });

}  // namespace
}  // namespace vbtest
