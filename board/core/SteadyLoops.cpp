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

struct Effect {
  bool pure = false;  // touches only registers and flags, or reads memory
  bool load = false;
  uint32_t reads = 0, writes = 0;  // registers r0-r14 in bits 0-14, the flags (op_flags) from bit 16
};

// Registers of `roles` (op_regs) and flags (op_flags) in an Effect's mask;
// PC reads as a constant.
uint32_t effect_mask(uint8_t roles, uint8_t flags, const TranslatedInsn& x) {
  return (registers_of(roles, x) & 0x7FFF) | uint32_t(flags) << 16;
}

// What `x` does in a round of a polling loop, which holds only host code (the
// loop is a block's) that stores nothing, writes no register but its Rd and
// leaves only at a conditional branch; anything else is not pure.
Effect effect_of(const TranslatedInsn& x) {
  const OpFacts& facts = facts_of(Op(x.op));
  const bool loads = facts.memory == op_memory::load;
  if (facts.runs != op_runs::host || !(loads || facts.memory == op_memory::none) ||
      facts.writes & ~(op_regs::a | op_regs::pc) || (facts.ends_block && !is_conditional_branch(x.op)))
    return {};
  return {true, loads, effect_mask(facts.reads, facts.flags_read, x),
          effect_mask(facts.writes, facts.sure_flags(x.imm), x)};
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
