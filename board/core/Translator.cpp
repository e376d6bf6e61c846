// Translated execution: each straight run of instructions (up to a branch, an
// instruction left to the interpreter, or kMaxBlockInsns; B and BL within the
// same memory do not end it) is decoded once into a block of operations with
// their operands extracted and their costs summed, then run by threaded
// dispatch (each operation holds the address of its code) with no fetch,
// decode or deadline check per instruction. Blocks remember the blocks at
// their static exits, so loops go from block to block without a lookup.
//
// Results are those of the interpreter, to the cycle:
//  - a block runs only if the worst case of all its instructions but the last
//    (all of them, if the last is a load or store multiple, which an event
//    inside would abandon) ends before the deadline, so no instruction boundary
//    inside it is one where the interpreter would have returned; otherwise the
//    interpreter runs to the deadline;
//  - nothing inside a block calls out of the core: an access that is not a
//    plain SRAM or flash access (a peripheral, the SCS, a fault, a store into
//    translated code), an exception return and an interworking change leave the
//    block before the instruction, which the interpreter then executes alone;
//  - cycles, PC and the retired count are written back at every exit from the
//    block's start values and the costs summed at translation;
//  - with flash timing, the flash read path sees the same fetches and data
//    reads in the same order (a LINE operation where the interpreter's fetch
//    enters another line), so its buffers end in the same state.
// Translations are dropped when the flash timing changes, and those of a
// memory when a load, a debugger's write or (SRAM) a store hits a 64-byte page
// that holds translated code.
#include <algorithm>
#include <bit>
#include <cstdlib>

#include "core/Alu.h"
#include "core/Core.h"
#include "core/Decoder.h"

namespace vb {

namespace {

constexpr unsigned kMaxBlockInsns = 64;

// Translates from `start` in `memory` (`size` bytes at `base`). B and BL to
// an address in the same memory do not end the block: it goes on at the
// target (B leaves no operation, BL a CALL that sets LR). `code_pages` gets a
// mark on every page the block's instructions come from. A block ends before
// an instruction with a breakpoint (`breaks`: a flag per halfword), so that
// one at its start makes a block for the interpreter.
std::unique_ptr<TranslatedBlock> translate_at(const uint8_t* memory, uint32_t base, uint32_t size,
                                              uint32_t start, bool flash_timed, uint8_t* code_pages,
                                              const uint8_t* breaks, bool native) {
  auto block = std::make_unique<TranslatedBlock>();
  block->start = start;
  const Op* const ops = op_table();
  auto halfword = [&](uint32_t a) {
    uint16_t h;
    std::memcpy(&h, memory + (a - base), 2);
    return uint32_t(h);
  };
  auto mark = [&](uint32_t a) { code_pages[(a - base) >> kCodePageShift] = 1; };
  uint32_t pc = start, cost = 0, reads = 0, line = FlashLines::kNoLine;
  uint32_t last_cost = 0, last_reads = 0;  // of the last instruction, left out of the prefix
  bool last_transfers = false;             // the last instruction is a load or store multiple
  unsigned count = 0;
  bool ended = false;
  for (; count < kMaxBlockInsns && pc - base + 2 <= size; ++count) {
    if (breaks[(pc - base) / 2]) break;
    const uint32_t h = halfword(pc);
    Op op = ops[h];
    uint32_t second = 0;
    if (op == Op::WIDE) {  // BL only; MSR, MRS and barriers go to the interpreter
      if (pc - base + 4 > size) break;
      second = halfword(pc + 2);
      if ((second & 0xD000) != 0xD000) break;
    }
    const Operands operands = operands_of(op, h, second, pc);
    TranslatedInsn x{};
    x.op = uint8_t(op);
    x.a = operands.a, x.b = operands.b, x.c = operands.c;
    x.pc = pc;
    x.imm = operands.imm;
    const OpFacts& facts = facts_of(op);
    if (facts.runs == op_runs::interpreter || (native && facts.runs != op_runs::host)) break;
    unsigned fetch_reads = 0;
    if (flash_timed && FlashLines::line_of(pc) != line) {
      TranslatedInsn enter{};
      enter.op = kOpLine;
      enter.pc = pc;
      block->insns.push_back(enter);
      fetch_reads = 1;
    }
    const bool wide = op == Op::WIDE;
    const bool goes_on = (op == Op::B || wide) && x.imm - base < size;
    x.index = uint8_t(count);
    x.cost_before = uint16_t(cost);
    if (wide && goes_on) x.op = kOpCall;
    if (!(op == Op::B && goes_on)) block->insns.push_back(x);
    mark(pc);
    if (wide) mark(pc + 2);
    line = FlashLines::line_of(wide ? pc + 2 : pc);
    // Host code leaves the block at a taken conditional branch and goes on
    // after one not taken (1 cycle).
    const bool side_exit = native && is_conditional_branch(uint8_t(op));
    last_transfers = facts.transfers_list();
    last_cost = side_exit ? kNotTakenCycles : facts.cycles_with(x.c);
    last_reads = fetch_reads + facts.data_reads(x.c) + (wide ? 1 : 0);
    cost += last_cost;
    reads += last_reads;
    pc = goes_on ? x.imm : pc + (wide ? 4 : 2);
    if (facts.ends_block && !goes_on && !side_exit) {
      ended = true;
      break;
    }
  }
  if (count == 0) {
    block->interpret = true;
    return block;
  }
  if (!ended) {
    TranslatedInsn end{};
    end.op = kOpEnd;
    end.pc = pc;
    end.index = uint8_t(count);
    end.cost_before = uint16_t(cost);
    block->insns.push_back(end);
  }
  // An event may fall inside the last instruction, but not inside a load or
  // store multiple, which it would abandon: a block ending in one runs only if
  // all of it ends before the deadline, else the interpreter runs it.
  block->prefix_cycles = cost - (last_transfers ? 0 : last_cost);
  block->prefix_flash_reads = reads - (last_transfers ? 0 : last_reads);
  return block;
}

}  // namespace

bool default_translation() { return std::getenv("VBOARD_NO_JIT") == nullptr; }

size_t code_region_bytes() {
  constexpr size_t kLeast = 96 << 10;  // room for the largest block and the entry code
  const char* kib = std::getenv("VBOARD_JIT_REGION_KB");
  return kib ? std::max(size_t(std::strtoul(kib, nullptr, 10)) << 10, kLeast) : 0;
}

std::unique_ptr<TranslatedBlock> Core::translate_block(uint32_t start, bool native) {
  if (start >= kFlashSize) sram_code_marked = true;  // host code's stores test SRAM's pages from now on
  auto block = start < kFlashSize
                   ? translate_at(flash, 0, kFlashSize, start, flash_timed, flash_code_pages, flash_breaks, native)
                   : translate_at(sram, kSramBase, kSramSize, start, flash_timed, sram_code_pages, sram_breaks, native);
  // Translations are dropped whenever the flash timing changes, so its wait states hold.
  const unsigned wait = flash_timed ? flash_lines.path().wait_states : 0;
  block->prefix_worst = block->prefix_cycles + wait * block->prefix_flash_reads;
  return block;
}

TranslatedBlock& Core::translated_block_at(uint32_t start, void* const* labels) {
  if (!translations) translations = std::make_unique<TranslationCache>(code_region_bytes_);
  if (TranslatedBlock* found = translations->find(start)) return *found;
  auto block = translate_block(start, false);
  for (TranslatedInsn& insn : block->insns) insn.label = labels[insn.op];
  return translations->put(start, std::move(block));
}

void Core::drop_translations() {
  flash_code_written();
  sram_code_written();
}

void Core::memory_written(uint32_t address, size_t size) {
  auto touches = [&](const uint8_t* pages, uint32_t base, uint32_t memory_size) {
    const uint64_t first = std::max<uint64_t>(address, base), end = std::min<uint64_t>(uint64_t(address) + size, uint64_t(base) + memory_size);
    for (uint64_t page = (first - base) >> kCodePageShift; first < end && page <= (end - 1 - base) >> kCodePageShift; ++page)
      if (pages[page]) return true;
    return false;
  };
  if (touches(flash_code_pages, 0, kFlashSize)) flash_code_written();
  if (touches(sram_code_pages, kSramBase, kSramSize)) sram_code_written();
}

void Core::flash_code_written() {
  if (translations) translations->clear_flash();
  std::memset(flash_code_pages, 0, sizeof flash_code_pages);
}

void Core::sram_code_written() {
  if (translations) translations->clear_sram();
  std::memset(sram_code_pages, 0, sizeof sram_code_pages);
  sram_code_marked = false;
}

// Each operation keeps its own copy of the dispatch (see Interpreter.cpp).
#if defined(__GNUC__) && !defined(__clang__)
#define VB_KEEP_DISPATCH_COPIES __attribute__((optimize("no-crossjumping", "no-gcse")))
#else
#define VB_KEEP_DISPATCH_COPIES
#endif

template <bool kFlashTimed>
VB_KEEP_DISPATCH_COPIES void Core::execute_translated() {
  static void* const kLabels[] = {
#define VB_OP_LABEL(name, ...) &&X_##name,
      VB_OPS(VB_OP_LABEL)
#undef VB_OP_LABEL
      &&X_LINE, &&X_END, &&X_CALL,
  };
  static_assert(sizeof kLabels / sizeof kLabels[0] == kOpCall + 1);
  const TranslatedInsn* ip = nullptr;
  uint64_t base_instret = 0;
  // The block running or just left, and which of its static exits was taken
  // (-1: a computed target, or the interpreter ran last).
  TranslatedBlock* current = nullptr;
  int exit_slot = -1;

#define NEXT()                 \
  do {                         \
    ++ip;                      \
    goto* ip->label;           \
  } while (0)
#define RA r[ip->a]
#define RB r[ip->b]
#define RC r[ip->c]
#define SET_NZ(x) (n_src = z_src = (x))
#define SET_ADD(res) (SET_NZ((res).value), c_flag = (res).carry, v_flag = (res).overflow)
#define SET_SHIFT(res) (SET_NZ((res).value), c_flag = (res).carry)
// The block ends with this instruction: control goes to `target`, through
// static exit `slot` (0 falls through, 1 is taken) or a computed one (-1).
#define BRANCH(target, cost, slot)                         \
  do {                                                     \
    cycles += ip->cost_before + (cost);                    \
    pc = (target);                                         \
    instret = base_instret + ip->index + 1;                \
    exit_slot = (slot);                                    \
    goto block_done;                                       \
  } while (0)
  // Plain memory or leave the block for the interpreter. A read from flash
  // costs what the read path charges.
#define READ(bytes, type, address, out)                                                  \
  do {                                                                                   \
    const uint32_t a_ = (address), o_ = a_ - kSramBase;                                  \
    type v_;                                                                             \
    if (o_ < kSramSize) {                                                                \
      std::memcpy(&v_, sram + o_, bytes);                                                \
    } else if (a_ < kFlashSize) {                                                        \
      std::memcpy(&v_, flash + a_, bytes);                                               \
      if (kFlashTimed) cycles += flash_lines.read_data(FlashLines::line_of(a_));         \
    } else {                                                                             \
      goto deopt;                                                                        \
    }                                                                                    \
    out = v_;                                                                            \
  } while (0)
#define WRITE(bytes, type, address, value)                                               \
  do {                                                                                   \
    const uint32_t o_ = (address) - kSramBase;                                           \
    if (o_ >= kSramSize || sram_code_pages[o_ >> kCodePageShift]) goto deopt;            \
    const type v_ = type(value);                                                         \
    std::memcpy(sram + o_, &v_, bytes);                                                  \
  } while (0)
#define ALIGNED(address, mask) \
  if ((address) & (mask)) goto deopt
  // Stores of several words at `address`, inside SRAM and outside translated code.
#define SRAM_WORDS(address, words)                                                       \
  const uint32_t o_ = (address) - kSramBase;                                             \
  if (((address) & 3) || o_ >= kSramSize || kSramSize - o_ < 4 * (words)) goto deopt;    \
  if (sram_code_pages[o_ >> kCodePageShift] |                                            \
      sram_code_pages[(o_ + 4 * (words) - 1) >> kCodePageShift])                          \
    goto deopt;                                                                          \
  uint8_t* const words_ = sram + o_
  // Loads of several words at `address`, all in SRAM or all in flash.
#define MEMORY_WORDS(address, words)                                                     \
  const uint8_t* words_;                                                                 \
  bool from_flash_ = false;                                                              \
  if ((address) & 3) goto deopt;                                                         \
  if (const uint32_t o_ = (address) - kSramBase; o_ < kSramSize) {                       \
    if (kSramSize - o_ < 4 * (words)) goto deopt;                                        \
    words_ = sram + o_;                                                                  \
  } else if ((address) < kFlashSize && kFlashSize - (address) >= 4 * (words)) {          \
    words_ = flash + (address);                                                          \
    from_flash_ = true;                                                                  \
  } else {                                                                               \
    goto deopt;                                                                          \
  }
  // What the flash read path charges for those loads, word by word in order.
#define CHARGE_FLASH_WORDS(address, words)                                               \
  if (kFlashTimed && from_flash_)                                                        \
    for (uint32_t w_ = 0; w_ < (words); ++w_) cycles += flash_lines.read_data(FlashLines::line_of((address) + 4 * w_))
#define FLAG_N (n_src >> 31)
#define FLAG_Z (z_src == 0)

  // A register of a high-register operation; PC reads as the instruction + 4.
#define HI(m) ((m) == 15 ? ip->pc + 4 : r[m])

next_block:
  if (!thumb || !(pc < kFlashSize || memmap::in_sram(pc))) goto interpret_one;
  {
    TranslatedBlock* found = translations ? translations->find(pc) : nullptr;
    if (!found) found = &translated_block_at(pc, kLabels);
    // Chained only within one memory: each memory's blocks are dropped together.
    if (exit_slot >= 0 && (current->start < kFlashSize) == (pc < kFlashSize)) current->next[exit_slot] = found;
    current = found;
  }
enter_block:
  if (current->interpret) goto interpret_one;
  if (cycles + current->prefix_worst >= deadline) {
    execute_block<false, kFlashTimed>();
    return;
  }
  ip = current->insns.data();
  base_instret = instret;
  goto* ip->label;

deopt:  // the interpreter executes the instruction at ip
  cycles += ip->cost_before;
  pc = ip->pc;
  instret = base_instret + ip->index;
interpret_one:
  exit_slot = -1;
  execute_block<false, kFlashTimed, true>();
block_done:
  if (cycles >= deadline) return;
  if (exit_slot >= 0) {
    if (TranslatedBlock* chained = current->next[exit_slot]) {
      current = chained;
      goto enter_block;
    }
  }
  goto next_block;

X_LINE:
  if (FlashLines::line_of(ip->pc) != fetch_line) fetch_from_line(ip->pc);
  NEXT();
X_END:
  cycles += ip->cost_before;
  pc = ip->pc;
  instret = base_instret + ip->index;
  exit_slot = 0;
  goto block_done;

  // --- Shifts by immediate, add and subtract ---
X_LSL_IMM: {
  uint32_t m = RB;
  const unsigned shift = ip->imm;
  if (shift) {
    c_flag = (m >> (32 - shift)) & 1;
    m <<= shift;
  }
  RA = m;
  SET_NZ(m);
  NEXT();
}
X_LSR_IMM: { auto res = alu::lsr(RB, ip->imm, c_flag); RA = res.value; SET_SHIFT(res); NEXT(); }
X_ASR_IMM: { auto res = alu::asr(RB, ip->imm, c_flag); RA = res.value; SET_SHIFT(res); NEXT(); }
X_ADD_REG: { auto res = alu::add_with_carry(RB, RC, 0); RA = res.value; SET_ADD(res); NEXT(); }
X_SUB_REG: { auto res = alu::add_with_carry(RB, ~RC, 1); RA = res.value; SET_ADD(res); NEXT(); }
X_ADD_IMM3: { auto res = alu::add_with_carry(RB, ip->imm, 0); RA = res.value; SET_ADD(res); NEXT(); }
X_SUB_IMM3: { auto res = alu::add_with_carry(RB, ~ip->imm, 1); RA = res.value; SET_ADD(res); NEXT(); }
X_MOV_IMM: RA = ip->imm; SET_NZ(ip->imm); NEXT();
X_CMP_IMM: { auto res = alu::add_with_carry(RA, ~ip->imm, 1); SET_ADD(res); NEXT(); }
X_ADD_IMM8: { auto res = alu::add_with_carry(RA, ip->imm, 0); RA = res.value; SET_ADD(res); NEXT(); }
X_SUB_IMM8: { auto res = alu::add_with_carry(RA, ~ip->imm, 1); RA = res.value; SET_ADD(res); NEXT(); }

  // --- Data processing on low registers ---
X_AND: SET_NZ(RA &= RB); NEXT();
X_EOR: SET_NZ(RA ^= RB); NEXT();
X_ORR: SET_NZ(RA |= RB); NEXT();
X_BIC: SET_NZ(RA &= ~RB); NEXT();
X_MVN: SET_NZ(RA = ~RB); NEXT();
X_TST: SET_NZ(RA & RB); NEXT();
X_MUL: SET_NZ(RA *= RB); NEXT();
X_LSL_REG: { auto res = alu::lsl(RA, RB & 0xFF, c_flag); RA = res.value; SET_SHIFT(res); NEXT(); }
X_LSR_REG: { auto res = alu::lsr(RA, RB & 0xFF, c_flag); RA = res.value; SET_SHIFT(res); NEXT(); }
X_ASR_REG: { auto res = alu::asr(RA, RB & 0xFF, c_flag); RA = res.value; SET_SHIFT(res); NEXT(); }
X_ROR: { auto res = alu::ror(RA, RB & 0xFF, c_flag); RA = res.value; SET_SHIFT(res); NEXT(); }
X_ADC: { auto res = alu::add_with_carry(RA, RB, c_flag); RA = res.value; SET_ADD(res); NEXT(); }
X_SBC: { auto res = alu::add_with_carry(RA, ~RB, c_flag); RA = res.value; SET_ADD(res); NEXT(); }
X_RSB: { auto res = alu::add_with_carry(~RB, 0, 1); RA = res.value; SET_ADD(res); NEXT(); }
X_CMP_REG: { auto res = alu::add_with_carry(RA, ~RB, 1); SET_ADD(res); NEXT(); }
X_CMN: { auto res = alu::add_with_carry(RA, RB, 0); SET_ADD(res); NEXT(); }

  // --- High registers and branch-exchange ---
X_ADD_HI: RA += HI(ip->b); NEXT();
X_ADD_TO_SP: r[13] = (r[13] + HI(ip->b)) & ~3u; NEXT();
X_ADD_TO_PC: BRANCH((ip->pc + 4 + HI(ip->b)) & ~1u, 2, -1);
X_CMP_HI: { auto res = alu::add_with_carry(HI(ip->a), ~HI(ip->b), 1); SET_ADD(res); NEXT(); }
X_MOV_HI: RA = HI(ip->b); NEXT();
X_MOV_TO_SP: r[13] = HI(ip->b) & ~3u; NEXT();
X_MOV_TO_PC: BRANCH(HI(ip->b) & ~1u, 2, -1);
X_BX: {
  const uint32_t target = HI(ip->b);
  if (!(target & 1) || (ipsr != 0 && target >= 0xF0000000u)) goto deopt;
  BRANCH(target & ~1u, 2, -1);
}
X_BLX: {
  const uint32_t target = HI(ip->b);
  if (!(target & 1)) goto deopt;
  r[14] = (ip->pc + 2) | 1;
  BRANCH(target & ~1u, 2, -1);
}

  // --- Loads and stores ---
X_LDR_LIT: READ(4, uint32_t, ip->imm, RA); NEXT();
X_STR_REG: { const uint32_t a = RB + RC; ALIGNED(a, 3); WRITE(4, uint32_t, a, RA); NEXT(); }
X_STRH_REG: { const uint32_t a = RB + RC; ALIGNED(a, 1); WRITE(2, uint16_t, a, RA); NEXT(); }
X_STRB_REG: WRITE(1, uint8_t, RB + RC, RA); NEXT();
X_LDRSB_REG: { uint32_t v; READ(1, uint8_t, RB + RC, v); RA = sign_extend(v, 8); NEXT(); }
X_LDR_REG: { const uint32_t a = RB + RC; ALIGNED(a, 3); READ(4, uint32_t, a, RA); NEXT(); }
X_LDRH_REG: { const uint32_t a = RB + RC; ALIGNED(a, 1); READ(2, uint16_t, a, RA); NEXT(); }
X_LDRB_REG: READ(1, uint8_t, RB + RC, RA); NEXT();
X_LDRSH_REG: {
  const uint32_t a = RB + RC;
  uint32_t v;
  ALIGNED(a, 1);
  READ(2, uint16_t, a, v);
  RA = sign_extend(v, 16);
  NEXT();
}
X_STR_IMM: { const uint32_t a = RB + ip->imm; ALIGNED(a, 3); WRITE(4, uint32_t, a, RA); NEXT(); }
X_LDR_IMM: { const uint32_t a = RB + ip->imm; ALIGNED(a, 3); READ(4, uint32_t, a, RA); NEXT(); }
X_STRB_IMM: WRITE(1, uint8_t, RB + ip->imm, RA); NEXT();
X_LDRB_IMM: READ(1, uint8_t, RB + ip->imm, RA); NEXT();
X_STRH_IMM: { const uint32_t a = RB + ip->imm; ALIGNED(a, 1); WRITE(2, uint16_t, a, RA); NEXT(); }
X_LDRH_IMM: { const uint32_t a = RB + ip->imm; ALIGNED(a, 1); READ(2, uint16_t, a, RA); NEXT(); }
X_STR_SP: { const uint32_t a = r[13] + ip->imm; ALIGNED(a, 3); WRITE(4, uint32_t, a, RA); NEXT(); }
X_LDR_SP: { const uint32_t a = r[13] + ip->imm; ALIGNED(a, 3); READ(4, uint32_t, a, RA); NEXT(); }

  // --- Address generation and stack adjustment ---
X_ADR: RA = ip->imm; NEXT();
X_ADD_SP_REL: RA = r[13] + ip->imm; NEXT();
X_ADD_SP_IMM: r[13] += ip->imm; NEXT();
X_SUB_SP_IMM: r[13] -= ip->imm; NEXT();

  // --- Extend and reverse ---
X_SXTH: RA = sign_extend(RB & 0xFFFF, 16); NEXT();
X_SXTB: RA = sign_extend(RB & 0xFF, 8); NEXT();
X_UXTH: RA = RB & 0xFFFF; NEXT();
X_UXTB: RA = RB & 0xFF; NEXT();
X_REV: RA = alu::rev(RB); NEXT();
X_REV16: RA = alu::rev16(RB); NEXT();
X_REVSH: RA = alu::revsh(RB); NEXT();

  // --- Multiple loads and stores: stores within SRAM, loads within SRAM or flash ---
X_PUSH: {
  const uint32_t a = r[13] - 4 * ip->c;
  SRAM_WORDS(a, ip->c);
  uint8_t* at = words_;
  for (uint32_t m = ip->imm; m; m &= m - 1, at += 4) std::memcpy(at, &r[std::countr_zero(m)], 4);
  r[13] = a;
  NEXT();
}
X_POP: {
  const uint32_t a = r[13];
  MEMORY_WORDS(a, ip->c);
  CHARGE_FLASH_WORDS(a, ip->c);
  const uint8_t* at = words_;
  for (uint32_t m = ip->imm; m; m &= m - 1, at += 4) std::memcpy(&r[std::countr_zero(m)], at, 4);
  r[13] += 4 * ip->c;
  NEXT();
}
X_POP_PC: {
  const uint32_t a = r[13];
  MEMORY_WORDS(a, ip->c + 1u);
  uint32_t target;
  std::memcpy(&target, words_ + 4 * ip->c, 4);
  if (!(target & 1) || (ipsr != 0 && target >= 0xF0000000u)) goto deopt;
  CHARGE_FLASH_WORDS(a, ip->c + 1u);
  const uint8_t* at = words_;
  for (uint32_t m = ip->imm; m; m &= m - 1, at += 4) std::memcpy(&r[std::countr_zero(m)], at, 4);
  r[13] += 4 * (ip->c + 1);
  BRANCH(target & ~1u, 4 + ip->c, -1);
}
X_STM: {
  const uint32_t a = RA;
  SRAM_WORDS(a, ip->c);
  uint8_t* at = words_;
  for (uint32_t m = ip->imm; m; m &= m - 1, at += 4) std::memcpy(at, &r[std::countr_zero(m)], 4);
  RA = a + 4 * ip->c;
  NEXT();
}
X_LDM: {
  const uint32_t a = RA;
  MEMORY_WORDS(a, ip->c);
  CHARGE_FLASH_WORDS(a, ip->c);
  const uint8_t* at = words_;
  if (!(ip->imm & (1u << ip->a))) RA = a + 4 * ip->c;  // no writeback when the base is loaded
  for (uint32_t m = ip->imm; m; m &= m - 1, at += 4) std::memcpy(&r[std::countr_zero(m)], at, 4);
  NEXT();
}

  // --- Branches: taken 2, not taken 1 ---
#define COND_BRANCH(name, cond)                 \
  X_##name:                                     \
  if (cond) BRANCH(ip->imm, 2, 1);              \
  BRANCH(ip->pc + 2, 1, 0);
  VB_BRANCH_CONDITIONS(COND_BRANCH)
#undef COND_BRANCH
X_B: BRANCH(ip->imm, 2, 1);
X_WIDE:  // BL
  if (kFlashTimed && FlashLines::line_of(ip->pc + 2) != fetch_line) fetch_from_line(ip->pc + 2);
  r[14] = (ip->pc + 4) | 1;
  BRANCH(ip->imm, 3, 1);
X_CALL:  // BL inside the block: its target follows
  if (kFlashTimed && FlashLines::line_of(ip->pc + 2) != fetch_line) fetch_from_line(ip->pc + 2);
  r[14] = (ip->pc + 4) | 1;
  NEXT();

X_NOP: NEXT();
  // Never translated: the interpreter runs them.
X_CPS: X_SEV: X_WFI: X_WFE: X_SVC: X_BKPT: X_UNDEFINED:
  goto deopt;

#undef NEXT
#undef RA
#undef RB
#undef RC
#undef SET_NZ
#undef SET_ADD
#undef SET_SHIFT
#undef BRANCH
#undef READ
#undef WRITE
#undef ALIGNED
#undef SRAM_WORDS
#undef MEMORY_WORDS
#undef CHARGE_FLASH_WORDS
#undef FLAG_N
#undef FLAG_Z
#undef HI
}

template void Core::execute_translated<false>();
template void Core::execute_translated<true>();

}  // namespace vb
