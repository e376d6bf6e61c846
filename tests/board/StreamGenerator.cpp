#include "StreamGenerator.h"

#include <bit>

#include "Thumb.h"

namespace vbtest {

using namespace thumb;

unsigned StreamGenerator::any_dest() {
  unsigned r = pick(12);
  return r < 7 ? r : r + 1;
}

unsigned StreamGenerator::any_src() {
  unsigned r = pick(15);
  return r;  // r0-r14; PC is left out (its value depends on where the stream sits)
}

void StreamGenerator::data_processing() {
  unsigned d = low_dest(), n = low_src(), m = low_src();
  switch (pick(9)) {
    case 0: code_.push_back(lsls(d, m, pick(32))); break;
    case 1: code_.push_back(lsrs(d, m, pick(32))); break;
    case 2: code_.push_back(asrs(d, m, pick(32))); break;
    case 3: code_.push_back(pick(2) ? adds(d, n, m) : subs(d, n, m)); break;
    case 4: code_.push_back(pick(2) ? adds_i3(d, n, pick(8)) : subs_i3(d, n, pick(8))); break;
    case 5: {
      constexpr u16 (*kImm8[])(unsigned, unsigned) = {movs, cmp_i, adds_i8, subs_i8};
      code_.push_back(kImm8[pick(4)](d, pick(256)));
      break;
    }
    case 6: {
      // Shifts by register: amounts around 0 and 32 matter most, so set one up.
      constexpr DataOp kShifts[] = {LSL, LSR, ASR, ROR};
      unsigned amount = low_dest();
      code_.push_back(movs(amount, pick(2) ? pick(40) : pick(256)));
      code_.push_back(dp(kShifts[pick(4)], d, amount));
      break;
    }
    case 7: {
      constexpr u16 (*kExt[])(unsigned, unsigned) = {sxth, sxtb, uxth, uxtb, rev, rev16, revsh};
      code_.push_back(kExt[pick(7)](d, m));
      break;
    }
    default: code_.push_back(dp(DataOp(pick(16)), d, m)); break;
  }
}

void StreamGenerator::high_register() {
  switch (pick(3)) {
    case 0: code_.push_back(add_hi(any_dest(), any_src())); break;
    case 1: code_.push_back(mov(any_dest(), any_src())); break;
    default: {
      // CMP with two low registers is UNPREDICTABLE in this encoding: one is high.
      unsigned n = 8 + pick(5), m = pick(13);
      code_.push_back(pick(2) ? cmp_hi(n, m) : cmp_hi(m, n));
      break;
    }
  }
}

void StreamGenerator::load_store_immediate() {
  unsigned t = low_dest(), s = low_src();
  switch (pick(6)) {
    case 0: code_.push_back(str(s, 7, 4 * pick(32))); break;
    case 1: code_.push_back(ldr(t, 7, 4 * pick(32))); break;
    case 2: code_.push_back(strb(s, 7, pick(32))); break;
    case 3: code_.push_back(ldrb(t, 7, pick(32))); break;
    case 4: code_.push_back(strh(s, 7, 2 * pick(32))); break;
    default: code_.push_back(ldrh(t, 7, 2 * pick(32))); break;
  }
}

void StreamGenerator::register_offset() {
  RegForm op = RegForm(pick(8));
  unsigned size = (op == STR_R || op == LDR_R) ? 4 : (op == STRH_R || op == LDRH_R || op == LDRSH_R) ? 2 : 1;
  unsigned index = low_dest();
  code_.push_back(movs(index, size * pick(kScratchBytes / size)));
  unsigned t = op >= LDRSB_R ? low_dest() : low_src();
  code_.push_back(ls_reg(op, t, 7, index));
}

void StreamGenerator::stack_relative() {
  switch (pick(3)) {
    case 0: code_.push_back(str_sp(low_src(), 4 * pick(64))); break;
    case 1: code_.push_back(ldr_sp(low_dest(), 4 * pick(64))); break;
    default: code_.push_back(add_sp_rel(low_dest(), 4 * pick(256))); break;
  }
}

void StreamGenerator::simple() {
  switch (pick(8)) {
    case 0: case 1: case 2: data_processing(); break;
    case 3: high_register(); break;
    case 4: load_store_immediate(); break;
    case 5: stack_relative(); break;
    case 6: code_.push_back(adr(low_dest(), 4 * pick(256))); break;
    default: code_.push_back(pick(4) ? dp(DataOp(pick(16)), low_dest(), low_src()) : kNop); break;
  }
}

// B<c>, B or BL over 1-4 simple instructions that may or may not run.
void StreamGenerator::branch_over_block() {
  unsigned skip = 1 + pick(4);
  size_t at = code_.size();
  unsigned kind = pick(4);
  if (kind == 3) {
    code_.push_back(0);
    code_.push_back(0);
  } else {
    code_.push_back(0);
  }
  size_t block_start = code_.size();
  while (code_.size() - block_start < skip) {
    size_t before = code_.size();
    simple();
    if (code_.size() - before > 1) {  // keep the block to single halfwords
      code_.resize(before);
      code_.push_back(kNop);
    }
  }
  int offset = int(2 * (code_.size() - at));
  if (kind == 3) {
    auto hs = bl(offset);
    code_[at] = hs[0];
    code_[at + 1] = hs[1];
  } else if (kind == 2) {
    code_[at] = b(offset);
  } else {
    code_[at] = b_cond(Cond(pick(14)), offset);
  }
}

// ADR to a word-aligned label past a short block, set the Thumb bit, BX or BLX
// there. Offsets are relative to a word-aligned origin.
void StreamGenerator::interworking_branch() {
  unsigned d = low_dest();
  size_t at = code_.size();
  code_.push_back(0);
  code_.push_back(adds_i8(d, 1));
  code_.push_back(pick(2) ? bx(d) : blx(d));
  for (unsigned n = pick(3); n > 0; --n) code_.push_back(dp(DataOp(pick(16)), low_dest(), low_src()));
  if (code_.size() % 2) code_.push_back(kNop);
  uint32_t adr_base = (2 * uint32_t(at) + 4) & ~3u;
  code_[at] = adr(d, 2 * uint32_t(code_.size()) - adr_base);
}

void StreamGenerator::push_or_pop() {
  if (!pushed_.empty() && (pushed_.size() >= 6 || pick(2))) {
    unsigned count = pushed_.back();
    pushed_.pop_back();
    unsigned list = 0;  // POP into any of r0-r6, same count as the matching PUSH
    while (unsigned(std::popcount(list)) < count) list |= 1u << pick(7);
    code_.push_back(pop(list));
    return;
  }
  // At most seven words, so that the matching POP fits in r0-r6.
  unsigned list = 0, count = 1 + pick(7);
  bool lr = pick(2);
  while (unsigned(std::popcount(list)) + lr < count) list |= 1u << pick(8);
  pushed_.push_back(count);
  code_.push_back(push(list, lr));
}

void StreamGenerator::special() {
  switch (pick(5)) {
    case 3: {
      auto hs = mrs(low_dest(), APSR);
      code_.insert(code_.end(), hs.begin(), hs.end());
      break;
    }
    case 4: {
      // Unicorn's Cortex-M0 keeps a Q flag (bit 27) that ARMv6-M does not
      // have, and MRS then shows it: give MSR a source with NZCV bits only.
      unsigned s = low_dest();
      code_.push_back(lsrs(s, s, 28));
      code_.push_back(lsls(s, s, 28));
      auto hs = msr(APSR, s);
      code_.insert(code_.end(), hs.begin(), hs.end());
      break;
    }
    case 0: code_.push_back(ldr_lit(low_dest(), 4 * pick(64))); break;
    case 1: code_.push_back(muls(low_dest(), low_src())); break;
    default: {
      // LDM/STM through r7, which is written back; SUBS puts the base back.
      unsigned list = 1u << pick(7) | 1u << pick(7);
      code_.push_back(pick(2) ? ldm(7, list) : stm(7, list));
      code_.push_back(subs_i8(7, 4 * unsigned(std::popcount(list))));
      break;
    }
  }
}

void StreamGenerator::system_access() {
  // base = 0xE000E000 (SysTick) or 0xE000ED00 (SCB), built in four halfwords.
  const unsigned base = low_dest(), value = (base + 1 + pick(6)) % 7;
  const bool scb = pick(3) == 0;
  code_.push_back(movs(base, 0xE0));
  code_.push_back(lsls(base, base, 16));
  code_.push_back(adds_i8(base, scb ? 0xED : 0xE0));
  code_.push_back(lsls(base, base, 8));
  if (scb) {  // ICSR.PENDSVSET
    code_.push_back(movs(value, 1));
    code_.push_back(lsls(value, value, 28));
    code_.push_back(str(value, base, 0x04));
    return;
  }
  switch (pick(3)) {
    case 0: code_.push_back(ldr(value, base, 0x18)); break;  // SYST_CVR
    case 1: code_.push_back(str(value, base, 0x18)); break;  // any write clears it
    default:  // SYST_RVR: 40 cycles or more, so that the stream still gets on
      code_.push_back(movs(value, 40 + pick(216)));
      if (pick(2)) code_.push_back(lsls(value, value, 8));
      code_.push_back(str(value, base, 0x14));
      break;
  }
}

std::vector<uint16_t> StreamGenerator::generate(unsigned count) {
  code_.clear();
  pushed_.clear();
  for (unsigned i = 0; i < count; ++i) {
    switch (pick(11)) {
      case 10: interworking_branch(); break;
      case 0: register_offset(); break;
      case 1: branch_over_block(); break;
      case 2: push_or_pop(); break;
      case 3: special(); break;
      case 4:
        if (system_accesses_) system_access();
        else simple();
        break;
      default: simple(); break;
    }
  }
  while (!pushed_.empty()) {
    unsigned count = pushed_.back();
    pushed_.pop_back();
    code_.push_back(pop((1u << count) - 1));
  }
  return code_;
}

}  // namespace vbtest
