// Decoding of the first halfword of every Thumb instruction into an operation,
// done once into a 64 Ki-entry table that the interpreter indexes directly.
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

// Every operation the interpreter dispatches to, in table order.
#define VB_OPS(X)                                                                          \
  X(LSL_IMM) X(LSR_IMM) X(ASR_IMM) X(ADD_REG) X(SUB_REG) X(ADD_IMM3) X(SUB_IMM3)          \
  X(MOV_IMM) X(CMP_IMM) X(ADD_IMM8) X(SUB_IMM8)                                           \
  X(AND) X(EOR) X(LSL_REG) X(LSR_REG) X(ASR_REG) X(ADC) X(SBC) X(ROR) X(TST) X(RSB)       \
  X(CMP_REG) X(CMN) X(ORR) X(MUL) X(BIC) X(MVN)                                           \
  X(ADD_HI) X(ADD_TO_SP) X(ADD_TO_PC) X(CMP_HI) X(MOV_HI) X(MOV_TO_SP) X(MOV_TO_PC)      \
  X(BX) X(BLX) X(LDR_LIT)                                                                 \
  X(STR_REG) X(STRH_REG) X(STRB_REG) X(LDRSB_REG) X(LDR_REG) X(LDRH_REG) X(LDRB_REG)     \
  X(LDRSH_REG) X(STR_IMM) X(LDR_IMM) X(STRB_IMM) X(LDRB_IMM) X(STRH_IMM) X(LDRH_IMM)      \
  X(STR_SP) X(LDR_SP) X(ADR) X(ADD_SP_REL) X(ADD_SP_IMM) X(SUB_SP_IMM)                    \
  X(SXTH) X(SXTB) X(UXTH) X(UXTB) X(PUSH) X(POP) X(POP_PC) X(CPS) X(REV) X(REV16)        \
  X(REVSH) X(BKPT) X(NOP) X(WFE) X(WFI) X(SEV) X(STM) X(LDM)                              \
  X(BEQ) X(BNE) X(BCS) X(BCC) X(BMI) X(BPL) X(BVS) X(BVC) X(BHI) X(BLS) X(BGE) X(BLT)    \
  X(BGT) X(BLE) X(SVC) X(B) X(WIDE) X(UNDEFINED)

enum class Op : uint8_t {
#define VB_OP_ENUM(name) name,
  VB_OPS(VB_OP_ENUM)
#undef VB_OP_ENUM
  kCount
};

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
