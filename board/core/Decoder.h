// Decoding of the first halfword of every Thumb instruction into an operation,
// done once into a 64 Ki-entry table that the interpreter indexes directly,
// and what each operation does: the table of operations (VB_OPS) with its facts.
#pragma once

#include <cstdint>

namespace vb {

// The conditional branches and their conditions, in the lazy flags of the
// core (FLAG_N and FLAG_Z, defined where the list is expanded, c_flag, v_flag).
#define VB_BRANCH_CONDITIONS(X)                                                            \
  X(BEQ, FLAG_Z) X(BNE, !FLAG_Z) X(BCS, c_flag) X(BCC, !c_flag) X(BMI, FLAG_N)             \
  X(BPL, !FLAG_N) X(BVS, v_flag) X(BVC, !v_flag) X(BHI, c_flag && !FLAG_Z)                 \
  X(BLS, !c_flag || FLAG_Z) X(BGE, FLAG_N == v_flag) X(BLT, FLAG_N != v_flag)              \
  X(BGT, !FLAG_Z && FLAG_N == v_flag) X(BLE, FLAG_Z || FLAG_N != v_flag)

// Every operation the interpreter dispatches to, in table order, with what
// it does as the translators need to know it (OpFacts below):
//  - runs in: the interpreter alone (a block ends before it), translated
//    blocks on the threaded run (blocks of host code end before it), or host code;
//  - ends: it changes the flow of control, so a block ends with it (but for a
//    B or BL within the block's memory, and in host code a conditional branch);
//  - flags read (a conditional branch counts as reading all four) and flags
//    set whatever the values: NZ_Cimm and NZ_Creg set C as a shift does, unless
//    the amount (an immediate, or a register's bottom byte) is 0; MSR as an MSR
//    to APSR writes them;
//  - registers read and written, by role: a, b and c are the fields of
//    Operands, list its register list; any: whatever an exception entry or
//    return, an MSR or MRS (in WIDE) or a BKPT's handler may change;
//  - memory: a load or store of one datum, or of one word per register of a list;
//  - cycles with zero wait states: a conditional branch's when taken (not
//    taken: kNotTakenCycles); a list transfer adds one per word, N counting LR
//    and PC (POP {pc} 3 + N).
//                                flags          registers
//  operation   runs in      ends read  set      read     written  memory    cycles
#define VB_OPS(X)                                                                 \
  X(LSL_IMM,    host,        no,  none, NZ_Cimm, b,       a,       none,       1) \
  X(LSR_IMM,    host,        no,  none, NZC,     b,       a,       none,       1) \
  X(ASR_IMM,    host,        no,  none, NZC,     b,       a,       none,       1) \
  X(ADD_REG,    host,        no,  none, NZCV,    bc,      a,       none,       1) \
  X(SUB_REG,    host,        no,  none, NZCV,    bc,      a,       none,       1) \
  X(ADD_IMM3,   host,        no,  none, NZCV,    b,       a,       none,       1) \
  X(SUB_IMM3,   host,        no,  none, NZCV,    b,       a,       none,       1) \
  X(MOV_IMM,    host,        no,  none, NZ,      none,    a,       none,       1) \
  X(CMP_IMM,    host,        no,  none, NZCV,    a,       none,    none,       1) \
  X(ADD_IMM8,   host,        no,  none, NZCV,    a,       a,       none,       1) \
  X(SUB_IMM8,   host,        no,  none, NZCV,    a,       a,       none,       1) \
  X(AND,        host,        no,  none, NZ,      ab,      a,       none,       1) \
  X(EOR,        host,        no,  none, NZ,      ab,      a,       none,       1) \
  X(LSL_REG,    threaded,    no,  none, NZ_Creg, ab,      a,       none,       1) \
  X(LSR_REG,    threaded,    no,  none, NZ_Creg, ab,      a,       none,       1) \
  X(ASR_REG,    threaded,    no,  none, NZ_Creg, ab,      a,       none,       1) \
  X(ADC,        host,        no,  C,    NZCV,    ab,      a,       none,       1) \
  X(SBC,        host,        no,  C,    NZCV,    ab,      a,       none,       1) \
  X(ROR,        threaded,    no,  none, NZ_Creg, ab,      a,       none,       1) \
  X(TST,        host,        no,  none, NZ,      ab,      none,    none,       1) \
  X(RSB,        host,        no,  none, NZCV,    b,       a,       none,       1) \
  X(CMP_REG,    host,        no,  none, NZCV,    ab,      none,    none,       1) \
  X(CMN,        host,        no,  none, NZCV,    ab,      none,    none,       1) \
  X(ORR,        host,        no,  none, NZ,      ab,      a,       none,       1) \
  X(MUL,        host,        no,  none, NZ,      ab,      a,       none,       1) \
  X(BIC,        host,        no,  none, NZ,      ab,      a,       none,       1) \
  X(MVN,        host,        no,  none, NZ,      b,       a,       none,       1) \
  X(ADD_HI,     host,        no,  none, none,    ab,      a,       none,       1) \
  X(ADD_TO_SP,  host,        no,  none, none,    b_sp,    sp,      none,       1) \
  X(ADD_TO_PC,  host,        yes, none, none,    b,       pc,      none,       2) \
  X(CMP_HI,     host,        no,  none, NZCV,    ab,      none,    none,       1) \
  X(MOV_HI,     host,        no,  none, none,    b,       a,       none,       1) \
  X(MOV_TO_SP,  host,        no,  none, none,    b,       sp,      none,       1) \
  X(MOV_TO_PC,  host,        yes, none, none,    b,       pc,      none,       2) \
  X(BX,         host,        yes, none, none,    b,       any,     none,       2) \
  X(BLX,        host,        yes, none, none,    b,       lr_pc,   none,       2) \
  X(LDR_LIT,    host,        no,  none, none,    none,    a,       load,       2) \
  X(STR_REG,    host,        no,  none, none,    abc,     none,    store,      2) \
  X(STRH_REG,   host,        no,  none, none,    abc,     none,    store,      2) \
  X(STRB_REG,   host,        no,  none, none,    abc,     none,    store,      2) \
  X(LDRSB_REG,  host,        no,  none, none,    bc,      a,       load,       2) \
  X(LDR_REG,    host,        no,  none, none,    bc,      a,       load,       2) \
  X(LDRH_REG,   host,        no,  none, none,    bc,      a,       load,       2) \
  X(LDRB_REG,   host,        no,  none, none,    bc,      a,       load,       2) \
  X(LDRSH_REG,  host,        no,  none, none,    bc,      a,       load,       2) \
  X(STR_IMM,    host,        no,  none, none,    ab,      none,    store,      2) \
  X(LDR_IMM,    host,        no,  none, none,    b,       a,       load,       2) \
  X(STRB_IMM,   host,        no,  none, none,    ab,      none,    store,      2) \
  X(LDRB_IMM,   host,        no,  none, none,    b,       a,       load,       2) \
  X(STRH_IMM,   host,        no,  none, none,    ab,      none,    store,      2) \
  X(LDRH_IMM,   host,        no,  none, none,    b,       a,       load,       2) \
  X(STR_SP,     host,        no,  none, none,    a_sp,    none,    store,      2) \
  X(LDR_SP,     host,        no,  none, none,    sp,      a,       load,       2) \
  X(ADR,        host,        no,  none, none,    none,    a,       none,       1) \
  X(ADD_SP_REL, host,        no,  none, none,    sp,      a,       none,       1) \
  X(ADD_SP_IMM, host,        no,  none, none,    sp,      sp,      none,       1) \
  X(SUB_SP_IMM, host,        no,  none, none,    sp,      sp,      none,       1) \
  X(SXTH,       host,        no,  none, none,    b,       a,       none,       1) \
  X(SXTB,       host,        no,  none, none,    b,       a,       none,       1) \
  X(UXTH,       host,        no,  none, none,    b,       a,       none,       1) \
  X(UXTB,       host,        no,  none, none,    b,       a,       none,       1) \
  X(PUSH,       host,        no,  none, none,    sp_list, sp,      store_list, 1) \
  X(POP,        host,        no,  none, none,    sp,      sp_list, load_list,  1) \
  X(POP_PC,     host,        yes, none, none,    sp,      any,     load_list,  3) \
  X(CPS,        interpreter, no,  none, none,    none,    none,    none,       1) \
  X(REV,        host,        no,  none, none,    b,       a,       none,       1) \
  X(REV16,      threaded,    no,  none, none,    b,       a,       none,       1) \
  X(REVSH,      threaded,    no,  none, none,    b,       a,       none,       1) \
  X(BKPT,       interpreter, no,  none, none,    none,    any,     none,       1) \
  X(NOP,        host,        no,  none, none,    none,    none,    none,       1) \
  X(WFE,        interpreter, no,  none, none,    none,    none,    none,       2) \
  X(WFI,        interpreter, no,  none, none,    none,    none,    none,       2) \
  X(SEV,        interpreter, no,  none, none,    none,    none,    none,       1) \
  X(STM,        host,        no,  none, none,    a_list,  a,       store_list, 1) \
  X(LDM,        host,        no,  none, none,    a,       a_list,  load_list,  1) \
  X(BEQ,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BNE,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BCS,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BCC,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BMI,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BPL,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BVS,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BVC,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BHI,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BLS,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BGE,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BLT,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BGT,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(BLE,        host,        yes, NZCV, none,    none,    pc,      none,       2) \
  X(SVC,        interpreter, yes, none, none,    none,    any,     none,       1) \
  X(B,          host,        yes, none, none,    none,    pc,      none,       2) \
  X(WIDE,       host,        yes, NZCV, MSR,     any,     any,     none,       3) \
  X(UNDEFINED,  interpreter, yes, none, none,    none,    any,     none,       0)

// A conditional branch not taken.
constexpr unsigned kNotTakenCycles = 1;

enum class Op : uint8_t {
#define VB_OP_ENUM(name, ...) name,
  VB_OPS(VB_OP_ENUM)
#undef VB_OP_ENUM
  kCount
};

// The values of VB_OPS's columns, a namespace each so that the table reads as words.
namespace op_runs {
enum Value : uint8_t { interpreter, threaded, host };
}
namespace op_ends {
constexpr bool no = false, yes = true;
}
namespace op_flags {
constexpr uint8_t none = 0, N = 1, Z = 2, C = 4, V = 8, NZ = N | Z, NZC = NZ | C, NZCV = NZC | V;
constexpr uint8_t C_by_imm = 16, C_by_reg = 32;  // C as a shift sets it: not by an amount of 0
constexpr uint8_t NZ_Cimm = NZ | C_by_imm, NZ_Creg = NZ | C_by_reg;
constexpr uint8_t MSR = 64;  // N, Z, C and V as an MSR to APSR writes them (a BL or a barrier: none)
}  // namespace op_flags
namespace op_regs {
constexpr uint8_t none = 0, a = 1, b = 2, c = 4, sp = 8, lr = 16, pc = 32, list = 64, any = 0xFF;
constexpr uint8_t ab = a | b, bc = b | c, abc = a | b | c, a_sp = a | sp, b_sp = b | sp, lr_pc = lr | pc;
constexpr uint8_t sp_list = sp | list, a_list = a | list;
}  // namespace op_regs
namespace op_memory {
enum Value : uint8_t { none, load, store, load_list, store_list };
}

// One row of VB_OPS.
struct OpFacts {
  op_runs::Value runs;
  bool ends_block;
  uint8_t flags_read, flags_set;  // op_flags
  uint8_t reads, writes;          // op_regs
  op_memory::Value memory;
  uint8_t cycles;

  constexpr bool transfers_list() const {
    return memory == op_memory::load_list || memory == op_memory::store_list;
  }
  // The words a list transfer of `listed` registers moves: PC as well where it loads PC.
  constexpr unsigned words(unsigned listed) const {
    return transfers_list() ? listed + (writes & op_regs::pc ? 1 : 0) : 0;
  }
  // Cycles with zero wait states, `listed` registers in its list.
  constexpr unsigned cycles_with(unsigned listed) const { return cycles + words(listed); }
  // Data reads, each of which may be one from flash.
  constexpr unsigned data_reads(unsigned listed) const {
    return memory == op_memory::load ? 1 : memory == op_memory::load_list ? words(listed) : 0;
  }
  // The flags it sets whatever the values, with `imm` its immediate: a
  // shift's C only for an immediate amount that is not 0.
  constexpr uint8_t sure_flags(uint32_t imm) const {
    return (flags_set & op_flags::NZCV) | (flags_set & op_flags::C_by_imm && imm ? op_flags::C : 0);
  }
};

inline constexpr OpFacts kOpFacts[] = {
#define VB_OP_FACTS(name, runs, ends, flags_read, flags_set, reads, writes, memory, cycles)  \
  {op_runs::runs, op_ends::ends, op_flags::flags_read, op_flags::flags_set, op_regs::reads, \
   op_regs::writes, op_memory::memory, cycles},
    VB_OPS(VB_OP_FACTS)
#undef VB_OP_FACTS
};
static_assert(sizeof kOpFacts / sizeof kOpFacts[0] == unsigned(Op::kCount));
constexpr const OpFacts& facts_of(Op op) { return kOpFacts[unsigned(op)]; }

// Registers 0-15 in `roles` (op_regs) for the fields `x` of an instruction
// (Operands, TranslatedInsn): a list is its mask.
template <class Fields>
constexpr uint32_t registers_of(uint8_t roles, const Fields& x) {
  if (roles == op_regs::any) return 0xFFFF;
  uint32_t mask = roles & op_regs::list ? x.imm : 0;
  if (roles & op_regs::a) mask |= 1u << x.a;
  if (roles & op_regs::b) mask |= 1u << x.b;
  if (roles & op_regs::c) mask |= 1u << x.c;
  if (roles & op_regs::sp) mask |= 1u << 13;
  if (roles & op_regs::lr) mask |= 1u << 14;
  if (roles & op_regs::pc) mask |= 1u << 15;
  return mask;
}

// The operation of each first halfword. WIDE covers the 32-bit group whose
// second halfword decides (BL, MSR, MRS, barriers); UNDEFINED takes a HardFault.
const Op* op_table();
Op decode(uint16_t halfword);

// The low `bits` of `value` as a signed number.
constexpr uint32_t sign_extend(uint32_t value, unsigned bits) {
  const uint32_t sign = 1u << (bits - 1);
  return (value ^ sign) - sign;
}

// The offset of a BL from its address + 4, from its two halfwords.
constexpr uint32_t bl_offset(uint32_t first, uint32_t second) {
  const uint32_t s = (first >> 10) & 1;
  const uint32_t i1 = 1 ^ ((second >> 13) & 1) ^ s, i2 = 1 ^ ((second >> 11) & 1) ^ s;
  return sign_extend(s << 24 | i1 << 23 | i2 << 22 | (first & 0x3FF) << 12 | (second & 0x7FF) << 1, 25);
}

// The operands of one instruction at `pc`, as the translated run takes them:
// registers in a, b and c (c: a list's length), and an immediate, a list, an
// address or a branch target in imm. `second` is the next halfword, for BL.
struct Operands {
  uint8_t a = 0, b = 0, c = 0;
  uint32_t imm = 0;
};
Operands operands_of(Op op, uint32_t first, uint32_t second, uint32_t pc);

}  // namespace vb
