// Polling loops, counted rather than run. A block of host code that begins
// with a loop of loads, arithmetic and tests, closed by a conditional branch
// back to its start, in which no register or flag carries a value from one
// round into the next, does in every round what it did in the last, unless
// something it reads changes. What it reads (SRAM, flash, factory words and
// the peripheral registers that say they are steady) changes only at the
// machine's next event, an exception or a store, none of which can come
// before the deadline. So once a round leaves the core exactly as it found it
// (registers, flags, the flash read path's buffers), the rounds that end by
// the deadline are added to the counts instead of being run: the same cycles,
// instructions and state, and the interpreter still steps to the deadline.
#include "core/Core.h"

namespace vb {

namespace {

// Registers r0-r14 in bits 0-14 (PC reads as a constant), the flags above.
constexpr uint32_t kN = 1u << 16, kZ = 1u << 17, kC = 1u << 18, kV = 1u << 19;
constexpr uint32_t kNZ = kN | kZ, kNZC = kNZ | kC, kNZCV = kNZC | kV;

struct Effect {
  bool pure = false;  // touches only registers and flags, or reads memory
  bool load = false;
  uint32_t reads = 0, writes = 0;
};

uint32_t bit(unsigned g) { return g == 15 ? 0 : 1u << g; }

Effect effect_of(const TranslatedInsn& x) {
  if (is_conditional_branch(x.op)) return {true, false, kNZCV, 0};
  const uint32_t a = bit(x.a), b = bit(x.b), c = bit(x.c);
  switch (Op(x.op)) {
    case Op::LSL_IMM: return {true, false, b, a | kNZ | (x.imm ? kC : 0)};  // LSLS #0 keeps C
    case Op::LSR_IMM: case Op::ASR_IMM: return {true, false, b, a | kNZC};
    case Op::ADD_REG: case Op::SUB_REG: return {true, false, b | c, a | kNZCV};
    case Op::ADD_IMM3: case Op::SUB_IMM3: case Op::RSB: return {true, false, b, a | kNZCV};
    case Op::MOV_IMM: return {true, false, 0, a | kNZ};
    case Op::CMP_IMM: return {true, false, a, kNZCV};
    case Op::ADD_IMM8: case Op::SUB_IMM8: return {true, false, a, a | kNZCV};
    case Op::AND: case Op::EOR: case Op::ORR: case Op::BIC: case Op::MUL: return {true, false, a | b, a | kNZ};
    case Op::MVN: return {true, false, b, a | kNZ};
    case Op::TST: return {true, false, a | b, kNZ};
    case Op::CMP_REG: case Op::CMN: case Op::CMP_HI: return {true, false, a | b, kNZCV};
    case Op::ADC: case Op::SBC: return {true, false, a | b | kC, a | kNZCV};
    case Op::ADD_HI: return {x.a != 13 && x.a != 15, false, a | b, a};
    case Op::MOV_HI: return {x.a != 13 && x.a != 15, false, b, a};
    case Op::ADR: return {true, false, 0, a};
    case Op::ADD_SP_REL: return {true, false, bit(13), a};
    case Op::SXTH: case Op::SXTB: case Op::UXTH: case Op::UXTB: case Op::REV: return {true, false, b, a};
    case Op::NOP: return {true, false, 0, 0};
    case Op::LDR_LIT: return {true, true, 0, a};
    case Op::LDR_SP: return {true, true, bit(13), a};
    case Op::LDR_IMM: case Op::LDRB_IMM: case Op::LDRH_IMM: return {true, true, b, a};
    case Op::LDR_REG: case Op::LDRH_REG: case Op::LDRB_REG: case Op::LDRSB_REG: case Op::LDRSH_REG:
      return {true, true, b | c, a};
    default:
      return {};
  }
}

// Rounds found changing before the loop is no longer checked (its host code
// still leaves after each round, and goes straight back in).
constexpr uint8_t kUnsteadyLimit = 8;
// Rounds run to see the state settle: the first may still fill the flash
// read path's buffers with the loop's lines.
constexpr int kProbeRounds = 2;

}  // namespace

unsigned steady_loop_of(const TranslatedBlock& block) {
  uint32_t written = 0, carried_in = 0;
  bool loads = false;
  for (const TranslatedInsn& x : block.insns) {
    if (x.op == kOpLine) continue;
    if (x.op > kOpLine) return 0;
    const Effect e = effect_of(x);
    if (!e.pure) return 0;
    carried_in |= e.reads & ~written;
    written |= e.writes;
    loads |= e.load;
    if (is_conditional_branch(x.op) && x.imm == block.start)
      return loads && !(carried_in & written) ? x.index + 1u : 0u;
  }
  return 0;
}

Core::SteadyState Core::steady_state() const {
  SteadyState s{};
  std::copy(r, r + 15, s.r.begin());
  s.pc = pc;
  s.flags = {n_src, z_src, c_flag, v_flag};
  s.fetch_line = fetch_line;
  s.cached = *flash_lines.cache_lines();
  s.prefetched = *flash_lines.prefetched_line();
  return s;
}

template <bool kFlashTimed>
bool Core::skip_steady_rounds(TranslatedBlock& loop) {
  if (!loop.steady_loop || loop.unsteady_rounds >= kUnsteadyLimit) return false;
  SteadyState before = steady_state();
  for (int round = 0; round < kProbeRounds; ++round) {
    const uint64_t round_start = cycles, retired_before = instret;
    checking_reads = true;
    reads_steady = true;
    for (unsigned i = 0; i < loop.steady_loop && cycles < deadline; ++i) execute_block<false, kFlashTimed, true>();
    checking_reads = false;
    if (cycles >= deadline || pc != loop.start || instret - retired_before != loop.steady_loop) return true;
    if (!reads_steady) {
      ++loop.unsteady_rounds;
      return true;
    }
    const SteadyState after = steady_state();
    if (after == before) {
      const uint64_t round_cycles = cycles - round_start, rounds = (deadline - cycles) / round_cycles;
      cycles += rounds * round_cycles;
      instret += rounds * loop.steady_loop;
      steady_rounds_skipped += rounds;
      return true;
    }
    before = after;
  }
  ++loop.unsteady_rounds;
  return true;
}

template bool Core::skip_steady_rounds<false>(TranslatedBlock&);
template bool Core::skip_steady_rounds<true>(TranslatedBlock&);

}  // namespace vb
