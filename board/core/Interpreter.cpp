// The instruction interpreter: executes instructions until the cycle counter
// reaches the deadline the run loop set (the next event, the limit) or until
// something needs the run loop (a fault, an exception, a stop), which sets the
// deadline to zero. Cycle counts are those of the Cortex-M0+ TRM table with
// zero wait states; N in the PUSH/POP/LDM/STM counts includes LR and PC.
#include <bit>

#include "core/Alu.h"
#include "core/Core.h"
#include "core/Decoder.h"
#include "core/Diagnostics.h"

#if defined(__GNUC__) && !defined(VB_NO_COMPUTED_GOTO)
// Two ways of dispatch share the same operation bodies: the GNU extension of label addresses,
// where each operation jumps straight to the next, or one switch that each operation goes back to.
// Defining VB_NO_COMPUTED_GOTO selects the switch.
#define VB_COMPUTED_GOTO 1
#endif

namespace vb {

// The interpreter returns right after this without reaching RETIRE, so pc still names the faulting
// instruction and its cycles are not counted.
void Core::fault_unaligned(const char* what, uint32_t address) {
  fault(std::string("unaligned ") + what + " at " + hex32(address));
}

// The encoding is one halfword for a 16-bit instruction; for a 32-bit one the first halfword is in
// the upper 16 bits.
void Core::fault_undefined(uint32_t encoding) {
  fault("undefined instruction " + hex32(encoding));
}

// Chooses the memory window that holds pc and returns true, or raises a fault and returns false
// with the old window still in place. The four fetch_ fields belong together: an offset is taken
// from fetch_base, bounded by fetch_size and used to index both the code and its breakpoint flags.
bool Core::refill_fetch() {
  if (pc < kFlashSize) {
    fetch_ptr = flash;
    fetch_breaks = flash_breaks;
    fetch_base = 0;
    fetch_size = kFlashSize;
    return true;
  }
  if (memmap::in_sram(pc)) {
    fetch_ptr = sram;
    fetch_breaks = sram_breaks;
    fetch_base = kSramBase;
    fetch_size = kSramSize;
    return true;
  }
  fault("instruction fetch from " + hex32(pc) + ", which is not flash or SRAM");
  return false;
}

// Reads the halfword after the one at pc, leaving pc on the first. It relies on FETCH having just
// set the window for pc.
bool Core::fetch_second_halfword(uint32_t& out) {
  uint32_t off = pc + 2 - fetch_base;
  // An instruction whose first half is the last halfword of the window gives off == fetch_size,
  // and faults here rather than trying another window.
  if (off >= fetch_size) {
    fault("instruction fetch past the end of memory at " + hex32(pc + 2));
    return false;
  }
  // The two halves can lie in different flash lines, so the line test made for the first half is
  // needed again. This function is no template, hence the test of flash_timed at run time.
  if (flash_timed && FlashLines::line_of(pc + 2) != fetch_line) fetch_from_line(pc + 2);
  uint16_t h;
  std::memcpy(&h, fetch_ptr + off, 2);
  out = h;
  return true;
}

// Each operation keeps its own copy of the dispatch so that the host's branch
// predictor sees one indirect jump per operation; GCC would otherwise merge them.
#if defined(VB_COMPUTED_GOTO) && !defined(__clang__)
#define VB_KEEP_DISPATCH_COPIES __attribute__((optimize("no-crossjumping", "no-gcse")))
#else
#define VB_KEEP_DISPATCH_COPIES
#endif

// Runs from pc until the deadline, a breakpoint or an instruction that has to leave. kBreakpoints
// tests for a breakpoint before each instruction but the first, kFlashTimed follows the flash
// lines being fetched from, and kOne returns after a single instruction. At least one instruction
// is attempted even if the deadline has already passed, so callers test the deadline themselves.
template <bool kBreakpoints, bool kFlashTimed, bool kOne>
VB_KEEP_DISPATCH_COPIES void Core::execute_block() {
  // Indexed by the whole 16-bit halfword, so decoding is one lookup and the operands are then cut
  // out of insn by the macros below.
  const Op* const ops = op_table();
  uint32_t insn;

#define LO0 (insn & 7)
#define LO3 ((insn >> 3) & 7)
#define LO6 ((insn >> 6) & 7)
#define LO8 ((insn >> 8) & 7)
#define IMM5 ((insn >> 6) & 31)
#define IMM8 (insn & 0xFF)
// The top bit of the register number sits apart from the other three, at bit 7. For 0x4685 (MOV
// SP, r0), (insn >> 4) & 8 gives 8 and insn & 7 gives 5, so the register is 13.
#define HI_D (((insn >> 4) & 8) | (insn & 7))
#define HI_M ((insn >> 3) & 15)
// N and Z are kept as the value they come from and worked out only when read: N is bit 31 of
// n_src, Z is z_src == 0. C and V are stored at once because the result alone does not give them.
#define SET_NZ(x) (n_src = z_src = (x))
#define SET_ADD(res) (SET_NZ((res).value), c_flag = (res).carry, v_flag = (res).overflow)
#define SET_SHIFT(res) (SET_NZ((res).value), c_flag = (res).carry)
// Moves pc, so everything relative to pc must be computed before it. The retired count is left to
// NEXT.
#define RETIRE(bytes, cost) (pc += (bytes), cycles += (cost))
// Used before the access and before any register changes. An address ending in 2 fails the word
// mask 3 (2 & 3 = 2) but passes the halfword mask 1 (2 & 1 = 0).
#define FAULT_UNLESS_ALIGNED(addr, mask, what)                                            \
  if ((addr) & (mask)) {                                                                  \
    fault_unaligned(what, addr);                                                          \
    return;                                                                               \
  }

  // The fetch window in locals: only refill_fetch() changes it.
  const uint8_t* code = fetch_ptr;
  // One entry per halfword of the window: offset 0x10 is entry 8.
  const uint8_t* breaks = fetch_breaks;
  uint32_t code_base = fetch_base, code_size = fetch_size;

// The subtraction is unsigned, so a pc below the window wraps to a huge offset and one comparison
// covers both ends. The breakpoint test comes before the flash line is fetched, so stopping at a
// breakpoint leaves the read path as it was for the instruction that has not run.
#define FETCH(check_breakpoint)                                                           \
  do {                                                                                    \
    uint32_t off_ = pc - code_base;                                                       \
    if (__builtin_expect(off_ >= code_size, 0)) {                                         \
      if (!refill_fetch()) return;                                                        \
      code = fetch_ptr, breaks = fetch_breaks, code_base = fetch_base, code_size = fetch_size; \
      off_ = pc - code_base;                                                              \
    }                                                                                     \
    if (check_breakpoint && breaks[off_ >> 1]) return;                                    \
    if (kFlashTimed && FlashLines::line_of(pc) != fetch_line) fetch_from_line(pc);        \
    uint16_t h_;                                                                          \
    std::memcpy(&h_, code + off_, 2);                                                     \
    insn = h_;                                                                            \
  } while (0)

#ifdef VB_COMPUTED_GOTO
  // The value of an Op is the index here, so the labels must stand in the order of the Op
  // enumerators.
  static void* const kLabels[] = {
#define VB_OP_LABEL(name, ...) &&L_##name,
      VB_OPS(VB_OP_LABEL)
#undef VB_OP_LABEL
  };
#define OP(name) L_##name:
#define DISPATCH() goto* kLabels[unsigned(ops[insn])]
#else
#define OP(name) case Op::name:
#define DISPATCH() goto dispatch
#endif

// The finished instruction is counted before the deadline is tested, so one that itself asks for
// the run loop still counts. Since the test follows the instruction, cycles can end up beyond the
// deadline. Bodies that return before this add nothing to instret.
#define NEXT()                                                                            \
  do {                                                                                    \
    ++instret;                                                                            \
    if (kOne || cycles >= deadline) return;                                               \
    FETCH(kBreakpoints);                                                                  \
    DISPATCH();                                                                           \
  } while (0)

  // Reads a register of a high-register operation; PC reads as the instruction + 4.
  auto hi = [this](unsigned m) { return m == 15 ? pc + 4 : r[m]; };

  // No breakpoint test for the first instruction: a run resumed at a breakpoint would otherwise
  // never get past it.
  FETCH(false);
#ifdef VB_COMPUTED_GOTO
  DISPATCH();
#else
dispatch:
  switch (ops[insn]) {
#endif

  // --- Shifts by immediate, add and subtract ---
  OP(LSL_IMM) {
    uint32_t m = r[LO3];
    unsigned shift = IMM5;
    // C is the last bit shifted out: for a shift of 4, bit 28. A shift of 0 must skip this, as C
    // is kept and shifting a 32-bit value by 32 is undefined in C++.
    if (shift) {
      c_flag = (m >> (32 - shift)) & 1;
      m <<= shift;
    }
    r[LO0] = m;  // LSLS #0 is MOVS: N and Z only
    SET_NZ(m);
    RETIRE(2, 1);
    NEXT();
  }
  // Rd = fn(operand, amount), setting N, Z and C (C kept for an amount of 0).
#define SHIFT_OP(name, fn, operand, amount)                                               \
  OP(name) {                                                                              \
    auto res = alu::fn(operand, amount, c_flag);                                          \
    r[LO0] = res.value;                                                                   \
    SET_SHIFT(res);                                                                       \
    RETIRE(2, 1);                                                                         \
    NEXT();                                                                               \
  }
  SHIFT_OP(LSR_IMM, lsr, r[LO3], IMM5 ? IMM5 : 32)  // an immediate of 0 means 32
  SHIFT_OP(ASR_IMM, asr, r[LO3], IMM5 ? IMM5 : 32)
  OP(ADD_REG) {
    auto res = alu::add_with_carry(r[LO3], r[LO6], 0);
    r[LO0] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(SUB_REG) {
    // Subtraction is a + ~b + 1, so C means "no borrow": 5 - 3 carries out and sets C, while 3 - 5
    // gives 0xFFFFFFFE with C clear. The compares use the same sum and drop the value.
    auto res = alu::add_with_carry(r[LO3], ~r[LO6], 1);
    r[LO0] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(ADD_IMM3) {
    auto res = alu::add_with_carry(r[LO3], LO6, 0);
    r[LO0] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(SUB_IMM3) {
    auto res = alu::add_with_carry(r[LO3], ~uint32_t(LO6), 1);
    r[LO0] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(MOV_IMM) {
    r[LO8] = IMM8;
    // Only N and Z change; C and V keep their values.
    SET_NZ(IMM8);
    RETIRE(2, 1);
    NEXT();
  }
  OP(CMP_IMM) {
    auto res = alu::add_with_carry(r[LO8], ~uint32_t(IMM8), 1);
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(ADD_IMM8) {
    auto res = alu::add_with_carry(r[LO8], IMM8, 0);
    r[LO8] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(SUB_IMM8) {
    auto res = alu::add_with_carry(r[LO8], ~uint32_t(IMM8), 1);
    r[LO8] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }

  // --- Data processing on low registers (Rdn = bits 2:0, Rm = bits 5:3) ---
  OP(AND) { SET_NZ(r[LO0] &= r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(EOR) { SET_NZ(r[LO0] ^= r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(ORR) { SET_NZ(r[LO0] |= r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(BIC) { SET_NZ(r[LO0] &= ~r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(MVN) { SET_NZ(r[LO0] = ~r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(TST) { SET_NZ(r[LO0] & r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(MUL) { SET_NZ(r[LO0] *= r[LO3]); RETIRE(2, 1); NEXT(); }  // single-cycle multiplier
  SHIFT_OP(LSL_REG, lsl, r[LO0], r[LO3] & 0xFF)  // by the bottom byte of Rm
  SHIFT_OP(LSR_REG, lsr, r[LO0], r[LO3] & 0xFF)
  SHIFT_OP(ASR_REG, asr, r[LO0], r[LO3] & 0xFF)
  SHIFT_OP(ROR, ror, r[LO0], r[LO3] & 0xFF)
  OP(ADC) {
    auto res = alu::add_with_carry(r[LO0], r[LO3], c_flag);
    r[LO0] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(SBC) {
    // With C clear one more is subtracted: 5 - 3 gives 5 + 0xFFFFFFFC = 1, and a carry out. This
    // is how a borrow passes from the low word to the high word of a longer subtraction.
    auto res = alu::add_with_carry(r[LO0], ~r[LO3], c_flag);
    r[LO0] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(RSB) {
    // 0 - Rm as ~Rm + 0 + 1. Rm = 0 gives 0 with C set; 0x80000000 gives itself with V set.
    auto res = alu::add_with_carry(~r[LO3], 0, 1);
    r[LO0] = res.value;
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(CMP_REG) {
    auto res = alu::add_with_carry(r[LO0], ~r[LO3], 1);
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(CMN) {
    auto res = alu::add_with_carry(r[LO0], r[LO3], 0);
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }

  // --- High registers and branch-exchange ---
  OP(ADD_HI) { r[HI_D] += hi(HI_M); RETIRE(2, 1); NEXT(); }
  // The low two bits of SP are cleared on each write from a register, which is why the SP-relative
  // loads and stores, PUSH and POP make no alignment check.
  OP(ADD_TO_SP) { r[13] = (r[13] + hi(HI_M)) & ~3u; RETIRE(2, 1); NEXT(); }
  OP(ADD_TO_PC) {  // a plain branch: no interworking, no exception return
    pc = (pc + 4 + hi(HI_M)) & ~1u;
    cycles += 2;
    NEXT();
  }
  OP(CMP_HI) {
    auto res = alu::add_with_carry(hi(HI_D), ~hi(HI_M), 1);
    SET_ADD(res);
    RETIRE(2, 1);
    NEXT();
  }
  OP(MOV_HI) { r[HI_D] = hi(HI_M); RETIRE(2, 1); NEXT(); }
  OP(MOV_TO_SP) { r[13] = hi(HI_M) & ~3u; RETIRE(2, 1); NEXT(); }
  OP(MOV_TO_PC) {
    pc = hi(HI_M) & ~1u;
    cycles += 2;
    NEXT();
  }
  OP(BX) {
    // Counted before the branch, so the cycles are in even when branch_exchange() returns false
    // and NEXT is skipped.
    cycles += 2;
    if (!branch_exchange(hi(HI_M))) return;
    NEXT();
  }
  OP(BLX) {
    // Read before r14 is written: for BLX LR the target would otherwise be the new return address.
    uint32_t target = hi(HI_M);
    r[14] = (pc + 2) | 1;
    thumb = target & 1;
    pc = target & ~1u;
    // Bit 0 of the target clear leaves Thumb state, which the run loop has to deal with. The
    // request makes NEXT return before anything is fetched at the new pc.
    if (!thumb) need_attention();
    cycles += 2;
    NEXT();
  }

  // --- Loads and stores ---
  OP(LDR_LIT) {
    uint32_t v;
    // The base is pc + 4 rounded down to a word: at pc 0x102 with an immediate of 2, 0x106 becomes
    // 0x104 and the address 0x10C. It is thus aligned without a check.
    if (!read32(((pc + 4) & ~3u) + IMM8 * 4, v)) return;
    r[LO8] = v;
    RETIRE(2, 2);
    NEXT();
  }
  OP(STR_REG) {
    uint32_t a = r[LO3] + r[LO6];
    FAULT_UNLESS_ALIGNED(a, 3, "STR");
    // A failed access returns before RETIRE, leaving pc on this instruction.
    if (!write32(a, r[LO0])) return;
    RETIRE(2, 2);
    NEXT();
  }
  OP(STRH_REG) {
    uint32_t a = r[LO3] + r[LO6];
    FAULT_UNLESS_ALIGNED(a, 1, "STRH");
    if (!write16(a, r[LO0])) return;
    RETIRE(2, 2);
    NEXT();
  }
  OP(STRB_REG) {
    if (!write8(r[LO3] + r[LO6], r[LO0])) return;
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDRSB_REG) {
    uint32_t v;
    if (!read8(r[LO3] + r[LO6], v)) return;
    r[LO0] = sign_extend(v, 8);
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDR_REG) {
    uint32_t a = r[LO3] + r[LO6], v;
    FAULT_UNLESS_ALIGNED(a, 3, "LDR");
    // Read into a local first, so a failed load leaves the destination register unchanged.
    if (!read32(a, v)) return;
    r[LO0] = v;
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDRH_REG) {
    uint32_t a = r[LO3] + r[LO6], v;
    FAULT_UNLESS_ALIGNED(a, 1, "LDRH");
    if (!read16(a, v)) return;
    r[LO0] = v;
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDRB_REG) {
    uint32_t v;
    if (!read8(r[LO3] + r[LO6], v)) return;
    r[LO0] = v;
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDRSH_REG) {
    uint32_t a = r[LO3] + r[LO6], v;
    FAULT_UNLESS_ALIGNED(a, 1, "LDRSH");
    if (!read16(a, v)) return;
    r[LO0] = sign_extend(v, 16);
    RETIRE(2, 2);
    NEXT();
  }
  OP(STR_IMM) {
    uint32_t a = r[LO3] + IMM5 * 4;
    FAULT_UNLESS_ALIGNED(a, 3, "STR");
    if (!write32(a, r[LO0])) return;
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDR_IMM) {
    uint32_t a = r[LO3] + IMM5 * 4, v;
    FAULT_UNLESS_ALIGNED(a, 3, "LDR");
    if (!read32(a, v)) return;
    r[LO0] = v;
    RETIRE(2, 2);
    NEXT();
  }
  OP(STRB_IMM) {
    if (!write8(r[LO3] + IMM5, r[LO0])) return;
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDRB_IMM) {
    uint32_t v;
    if (!read8(r[LO3] + IMM5, v)) return;
    r[LO0] = v;
    RETIRE(2, 2);
    NEXT();
  }
  OP(STRH_IMM) {
    uint32_t a = r[LO3] + IMM5 * 2;
    FAULT_UNLESS_ALIGNED(a, 1, "STRH");
    if (!write16(a, r[LO0])) return;
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDRH_IMM) {
    uint32_t a = r[LO3] + IMM5 * 2, v;
    FAULT_UNLESS_ALIGNED(a, 1, "LDRH");
    if (!read16(a, v)) return;
    r[LO0] = v;
    RETIRE(2, 2);
    NEXT();
  }
  OP(STR_SP) {
    if (!write32(r[13] + IMM8 * 4, r[LO8])) return;  // SP is word-aligned
    RETIRE(2, 2);
    NEXT();
  }
  OP(LDR_SP) {
    uint32_t v;
    if (!read32(r[13] + IMM8 * 4, v)) return;
    r[LO8] = v;
    RETIRE(2, 2);
    NEXT();
  }

  // --- Address generation and stack adjustment ---
  OP(ADR) { r[LO8] = ((pc + 4) & ~3u) + IMM8 * 4; RETIRE(2, 1); NEXT(); }
  OP(ADD_SP_REL) { r[LO8] = r[13] + IMM8 * 4; RETIRE(2, 1); NEXT(); }
  OP(ADD_SP_IMM) { r[13] += (insn & 0x7F) * 4; RETIRE(2, 1); NEXT(); }
  OP(SUB_SP_IMM) { r[13] -= (insn & 0x7F) * 4; RETIRE(2, 1); NEXT(); }

  // --- Extend and reverse (Rd = bits 2:0, Rm = bits 5:3) ---
  OP(SXTH) { r[LO0] = sign_extend(r[LO3] & 0xFFFF, 16); RETIRE(2, 1); NEXT(); }
  OP(SXTB) { r[LO0] = sign_extend(r[LO3] & 0xFF, 8); RETIRE(2, 1); NEXT(); }
  OP(UXTH) { r[LO0] = r[LO3] & 0xFFFF; RETIRE(2, 1); NEXT(); }
  OP(UXTB) { r[LO0] = r[LO3] & 0xFF; RETIRE(2, 1); NEXT(); }
  OP(REV) { r[LO0] = alu::rev(r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(REV16) { r[LO0] = alu::rev16(r[LO3]); RETIRE(2, 1); NEXT(); }
  OP(REVSH) { r[LO0] = alu::revsh(r[LO3]); RETIRE(2, 1); NEXT(); }

  // --- Multiple loads and stores: 1+N cycles, POP with PC 3+N ---
  // One that an event may fall inside keeps what it changes, to be abandoned
  // if the event brings an interrupt (AbandonedTransfers.cpp); `worst` counts
  // every flash word at the full wait states.
#define TRANSFER_BEGIN(worst)                                                             \
  const bool may_cross_ = cycles + (worst) > deadline;                                    \
  TransferStart start_;                                                                   \
  if (may_cross_) start_ = transfer_start();
#define TRANSFER_END()                                                                    \
  if (may_cross_ && !settle_transfer(start_)) return;
// Three words with an extra of 1 count 4 cycles without flash timing, and 1 + 3 * 3 = 10 with two
// wait states.
#define LOAD_WORST(words, extra) ((extra) + (words) * (1 + (kFlashTimed ? flash_lines.path().wait_states : 0)))
  OP(PUSH) {
    uint32_t list = (insn & 0xFF) | ((insn & 0x100) << 6);  // bit 8 is LR (r14)
    unsigned n = std::popcount(list);
    TRANSFER_BEGIN(1 + n);
    // SP itself moves only after all stores have succeeded. PUSH {r4, lr} with SP at 0x20001000
    // has n = 2 and a = 0x20000FF8, with r4 stored there and lr at 0x20000FFC.
    uint32_t a = r[13] - 4 * n;
    // The lowest set bit is the next register and m &= m - 1 removes it, so lower registers go to
    // lower addresses. The other multiple transfers walk their lists the same way.
    for (uint32_t m = list, at = a; m; m &= m - 1, at += 4)
      if (!write32(at, r[std::countr_zero(m)])) return;
    r[13] = a;
    RETIRE(2, 1 + n);
    TRANSFER_END();
    NEXT();
  }
  OP(POP) {
    // All words are read before a register is written, so a read that fails halfway leaves the
    // registers and SP as they were.
    uint32_t list = insn & 0xFF, values[8];
    TRANSFER_BEGIN(LOAD_WORST(std::popcount(list), 1));
    unsigned n = 0;
    for (uint32_t m = list, at = r[13]; m; m &= m - 1, at += 4)
      if (!read32(at, values[n++])) return;
    n = 0;
    for (uint32_t m = list; m; m &= m - 1) r[std::countr_zero(m)] = values[n++];
    r[13] += 4 * n;
    RETIRE(2, 1 + n);
    TRANSFER_END();
    NEXT();
  }
  OP(POP_PC) {
    uint32_t list = insn & 0xFF, values[9];
    TRANSFER_BEGIN(LOAD_WORST(std::popcount(list) + 1, 3));
    unsigned n = 0;
    for (uint32_t m = list, at = r[13]; m; m &= m - 1, at += 4)
      if (!read32(at, values[n++])) return;
    // The word for PC lies above those of the listed registers, at the highest address.
    if (!read32(r[13] + 4 * n, values[n])) return;
    uint32_t target = values[n];
    n = 0;
    for (uint32_t m = list; m; m &= m - 1) r[std::countr_zero(m)] = values[n++];
    r[13] += 4 * (n + 1);
    // N includes PC, so POP {r4, pc} has n = 1 here and takes 3 + 2 = 5 cycles.
    cycles += 3 + n + 1;
    // In a handler (ipsr not 0) a target from 0xF0000000 up is an exception return; in thread mode
    // the same value is settled like any other target. This comes before the branch, so pc still
    // names the POP.
    if (!(ipsr != 0 && target >= 0xF0000000u)) {  // an exception return is not abandoned
      TRANSFER_END();
    }
    if (!branch_exchange(target)) return;
    NEXT();
  }
  OP(STM) {
    unsigned base = LO8;
    uint32_t list = insn & 0xFF, a = r[base];
    FAULT_UNLESS_ALIGNED(a, 3, "STM");
    unsigned n = std::popcount(list);
    TRANSFER_BEGIN(1 + n);
    for (uint32_t m = list, at = a; m; m &= m - 1, at += 4)
      if (!write32(at, r[std::countr_zero(m)])) return;
    // Written after the stores, so a base that is also in the list is stored with its old value.
    r[base] = a + 4 * n;
    RETIRE(2, 1 + n);
    TRANSFER_END();
    NEXT();
  }
  OP(LDM) {
    unsigned base = LO8;
    uint32_t list = insn & 0xFF, a = r[base], values[8];
    FAULT_UNLESS_ALIGNED(a, 3, "LDM");
    TRANSFER_BEGIN(LOAD_WORST(std::popcount(list), 1));
    unsigned n = 0;
    // The walk uses the copy in a, and the registers change only once all words are in, even when
    // the base is among those loaded.
    for (uint32_t m = list, at = a; m; m &= m - 1, at += 4)
      if (!read32(at, values[n++])) return;
    if (!(list & (1u << base))) r[base] = a + 4 * n;  // no writeback when the base is loaded
    n = 0;
    for (uint32_t m = list; m; m &= m - 1) r[std::countr_zero(m)] = values[n++];
    RETIRE(2, 1 + n);
    TRANSFER_END();
    NEXT();
  }
#undef TRANSFER_BEGIN
#undef TRANSFER_END
#undef LOAD_WORST

  // --- Branches: taken 2, not taken 1 ---
#define COND_BRANCH(name, cond)                                                           \
  OP(name) {                                                                              \
    if (cond) {                                                                           \
      pc += 4 + (sign_extend(IMM8, 8) << 1);                                              \
      cycles += 2;                                                                        \
    } else {                                                                              \
      RETIRE(2, 1);                                                                       \
    }                                                                                     \
    NEXT();                                                                               \
  }
#define FLAG_N (n_src >> 31)
#define FLAG_Z (z_src == 0)
  VB_BRANCH_CONDITIONS(COND_BRANCH)
#undef COND_BRANCH
#undef SHIFT_OP
  OP(B) {
    // The 11-bit field counts halfwords, so shifted it is a signed 12-bit byte offset. 0xE7FE
    // gives 0xFFC, which is -4, and pc + 4 - 4 is the branch itself.
    pc += 4 + sign_extend((insn & 0x7FF) << 1, 12);
    cycles += 2;
    NEXT();
  }
  OP(WIDE) {
    uint32_t second;
    if (!fetch_second_halfword(second)) return;
    // Tests bits 15, 14 and 12 only; bits 13 and 11 are part of the offset and may have either
    // value.
    if ((second & 0xD000) == 0xD000) {  // BL
      // The return address lies past both halfwords, with bit 0 set so that a BX to it stays in
      // Thumb state. It must be taken before pc moves.
      r[14] = (pc + 4) | 1;
      pc += 4 + bl_offset(insn, second);
      cycles += 3;
      NEXT();
    }
    if (!execute_system(insn, second)) {
      fault_undefined(insn << 16 | second);
      return;
    }
    RETIRE(4, 3);
    NEXT();
  }

  // --- System ---
  OP(CPS) {
    // Without privilege the instruction changes nothing but still retires as usual.
    if (privileged()) {
      primask = insn & 0x10;
      // Clearing the mask can let a waiting interrupt in, so the run loop has to look before the
      // next instruction. Setting it needs no such stop.
      if (!primask) need_attention();
    }
    RETIRE(2, 1);
    NEXT();
  }
  OP(NOP) { RETIRE(2, 1); NEXT(); }
  OP(SEV) { event_register = true; RETIRE(2, 1); NEXT(); }
  OP(WFI) {
    // RETIRE still runs after the request, so pc is already past the WFI when NEXT returns and
    // waking goes on with the following instruction.
    sleep = Sleep::Wfi;
    need_attention();
    RETIRE(2, 2);
    NEXT();
  }
  OP(WFE) {
    // An event already recorded, for example by SEV, is used up and execution goes on without
    // sleeping.
    if (event_register) {
      event_register = false;
    } else {
      sleep = Sleep::Wfe;
      need_attention();
    }
    RETIRE(2, 2);
    NEXT();
  }
  OP(SVC) {
    // There is no RETIRE here: pc is left as supervisor_call() sets it, and NEXT fetches from
    // there.
    supervisor_call();
    cycles += 1;
    NEXT();
  }
  OP(BKPT) {
    // The low eight bits are the instruction's immediate. On false the block ends with pc still on
    // the BKPT.
    if (!breakpoint_instruction(uint8_t(insn))) return;
    RETIRE(2, 1);
    NEXT();
  }
  OP(UNDEFINED) {
    fault_undefined(insn);
    return;
  }

#ifndef VB_COMPUTED_GOTO
    default:
      return;
  }
#endif

#undef OP
#undef DISPATCH
#undef NEXT
#undef FETCH
#undef FLAG_N
#undef FLAG_Z
#undef LO0
#undef LO3
#undef LO6
#undef LO8
#undef IMM5
#undef IMM8
#undef HI_D
#undef HI_M
#undef SET_NZ
#undef SET_ADD
#undef SET_SHIFT
#undef RETIRE
#undef FAULT_UNLESS_ALIGNED
}

template void Core::execute_block<false, false>();
template void Core::execute_block<true, false>();
template void Core::execute_block<false, true>();
template void Core::execute_block<true, true>();
// Single steps exist only without breakpoints: the first fetch never tests for one, and with kOne
// there is no second.
template void Core::execute_block<false, false, true>();
template void Core::execute_block<false, true, true>();

}  // namespace vb
