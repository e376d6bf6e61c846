/*
 * Maps each 16-bit Thumb halfword to an Op, then unpacks an instruction's fields into Operands.
 * decode picks a group by the top four bits and hands the groups that need more bits to helpers,
 * whose constant arrays are indexed by raw instruction bits, so their order is the encoding.
 * decode depends on nothing but its argument, which lets op_table run it once over all 65536
 * values. operands_of switches on the Op already chosen, so an Op with no case there gets the
 * default register fields.
 */
#include "core/Decoder.h"

#include <array>
#include <bit>

namespace vb {

namespace {

// Expects h below 0x2000, so h >> 11 is 0 to 3, and 3 falls out of the switch to the add/subtract
// forms. 0x1C48 gives 3, then bits 10:9 are 2: ADD_IMM3.
Op decode_shift_add_sub(uint16_t h) {
  switch (h >> 11) {
    case 0: return Op::LSL_IMM;
    case 1: return Op::LSR_IMM;
    case 2: return Op::ASR_IMM;
  }
  constexpr Op kAddSub[] = {Op::ADD_REG, Op::SUB_REG, Op::ADD_IMM3, Op::SUB_IMM3};
  return kAddSub[(h >> 9) & 3];
}

Op decode_data_processing(uint16_t h) {
  constexpr Op kOps[] = {Op::AND, Op::EOR, Op::LSL_REG, Op::LSR_REG, Op::ASR_REG, Op::ADC,
                         Op::SBC, Op::ROR, Op::TST, Op::RSB, Op::CMP_REG, Op::CMN,
                         Op::ORR, Op::MUL, Op::BIC, Op::MVN};
  return kOps[(h >> 6) & 15];
}

// 0x4400-0x47FF: ADD, CMP, MOV on any register; BX and BLX.
Op decode_high_register(uint16_t h) {
  // Bit 7 is the top bit of the register number: 0x4685 gives 8 | 5 = 13, so with opcode 2 it is
  // MOV_TO_SP. SP and PC get operations of their own because their facts differ: a write to PC
  // ends a block and takes 2 cycles.
  unsigned d = ((h >> 4) & 8) | (h & 7);
  switch ((h >> 8) & 3) {
    case 0: return d == 15 ? Op::ADD_TO_PC : d == 13 ? Op::ADD_TO_SP : Op::ADD_HI;
    case 1: return Op::CMP_HI;
    case 2: return d == 15 ? Op::MOV_TO_PC : d == 13 ? Op::MOV_TO_SP : Op::MOV_HI;
    default: return (h & 0x80) ? Op::BLX : Op::BX;
  }
}

Op decode_load_store(uint16_t h) {
  if (h < 0x6000) {
    constexpr Op kRegForms[] = {Op::STR_REG, Op::STRH_REG, Op::STRB_REG, Op::LDRSB_REG,
                                Op::LDR_REG, Op::LDRH_REG, Op::LDRB_REG, Op::LDRSH_REG};
    return kRegForms[(h >> 9) & 7];
  }
  constexpr Op kImmForms[] = {Op::STR_IMM, Op::LDR_IMM, Op::STRB_IMM, Op::LDRB_IMM,
                              Op::STRH_IMM, Op::LDRH_IMM, Op::STR_SP, Op::LDR_SP};
  // Each entry spans 0x800 halfwords from 0x6000: 0x8800 gives 0x2800 >> 11 = 5, LDRH_IMM.
  return kImmForms[((h - 0x6000) >> 11) & 7];
}

Op decode_hint(uint16_t h) {
  if (h & 0xF) return Op::UNDEFINED;  // IT does not exist on ARMv6-M
  switch ((h >> 4) & 0xF) {
    case 2: return Op::WFE;
    case 3: return Op::WFI;
    case 4: return Op::SEV;
    default: return Op::NOP;  // NOP, YIELD and the reserved hints
  }
}

// 0xB000-0xBFFF.
Op decode_misc(uint16_t h) {
  switch ((h >> 8) & 0xF) {
    case 0x0: return (h & 0x80) ? Op::SUB_SP_IMM : Op::ADD_SP_IMM;
    case 0x2: {
      constexpr Op kExtend[] = {Op::SXTH, Op::SXTB, Op::UXTH, Op::UXTB};
      return kExtend[(h >> 6) & 3];
    }
    case 0x4: return (h & 0xFF) ? Op::PUSH : Op::UNDEFINED;  // empty list is UNPREDICTABLE
    // Bit 8 puts LR in the list, so it cannot be empty and needs no test; likewise PC in 0xD
    // below.
    case 0x5: return Op::PUSH;
    // CPSIE i and CPSID i, the only two forms accepted.
    case 0x6: return (h == 0xB662 || h == 0xB672) ? Op::CPS : Op::UNDEFINED;
    case 0xA: {
      constexpr Op kReverse[] = {Op::REV, Op::REV16, Op::UNDEFINED, Op::REVSH};
      return kReverse[(h >> 6) & 3];
    }
    case 0xC: return (h & 0xFF) ? Op::POP : Op::UNDEFINED;
    case 0xD: return Op::POP_PC;
    case 0xE: return Op::BKPT;
    case 0xF: return decode_hint(h);
    default: return Op::UNDEFINED;  // CBZ, CBNZ, SETEND and the other holes
  }
}

Op decode_branch(uint16_t h) {
  unsigned cond = (h >> 8) & 0xF;
  if (cond == 0xE) return Op::UNDEFINED;  // UDF
  if (cond == 0xF) return Op::SVC;
  // Needs BEQ to BLE to stay consecutive in VB_OPS, in order of condition code: 0xDB00 has cond
  // 11, which lands on BLT.
  return Op(unsigned(Op::BEQ) + cond);
}

}  // namespace

Op decode(uint16_t h) {
  switch (h >> 12) {
    case 0x0: case 0x1: return decode_shift_add_sub(h);
    case 0x2: return (h & 0x800) ? Op::CMP_IMM : Op::MOV_IMM;
    case 0x3: return (h & 0x800) ? Op::SUB_IMM8 : Op::ADD_IMM8;
    case 0x4:
      if (h < 0x4400) return decode_data_processing(h);
      if (h < 0x4800) return decode_high_register(h);
      return Op::LDR_LIT;
    case 0x5: case 0x6: case 0x7: case 0x8: case 0x9: return decode_load_store(h);
    case 0xA: return (h & 0x800) ? Op::ADD_SP_REL : Op::ADR;
    case 0xB: return decode_misc(h);
    case 0xC:
      if ((h & 0xFF) == 0) return Op::UNDEFINED;  // empty list is UNPREDICTABLE
      return (h & 0x800) ? Op::LDM : Op::STM;
    case 0xD: return decode_branch(h);
    case 0xE: return (h & 0x800) ? Op::UNDEFINED : Op::B;  // 0xE800+: 32-bit, none on v6-M
    default: return (h & 0x800) ? Op::UNDEFINED : Op::WIDE;
  }
}

const Op* op_table() {
  static const auto table = [] {
    std::array<Op, 65536> t{};
    // The counter is wider than 16 bits because a uint16_t would wrap to 0 and never reach 65536.
    for (unsigned h = 0; h < t.size(); ++h) t[h] = decode(uint16_t(h));
    return t;
  }();
  return table.data();
}

// Fields that an operation does not use stay 0, except in the default case. pc is the
// instruction's own address; the + 4 below is what Thumb code reads as PC.
Operands operands_of(Op op, uint32_t h, uint32_t second, uint32_t pc) {
  Operands x;
  const uint8_t lo0 = h & 7, lo3 = (h >> 3) & 7, lo6 = (h >> 6) & 7, lo8 = (h >> 8) & 7;
  const uint32_t imm5 = (h >> 6) & 31, imm8 = h & 0xFF;
  switch (op) {
    case Op::LSL_IMM: x.a = lo0, x.b = lo3, x.imm = imm5; break;
    // A shift amount of 0 encodes 32 for these two, while for LSL it means no shift.
    case Op::LSR_IMM: case Op::ASR_IMM: x.a = lo0, x.b = lo3, x.imm = imm5 ? imm5 : 32; break;
    case Op::ADD_REG: case Op::SUB_REG: case Op::STR_REG: case Op::STRH_REG: case Op::STRB_REG:
    case Op::LDRSB_REG: case Op::LDR_REG: case Op::LDRH_REG: case Op::LDRB_REG: case Op::LDRSH_REG:
      x.a = lo0, x.b = lo3, x.c = lo6;
      break;
    case Op::ADD_IMM3: case Op::SUB_IMM3: x.a = lo0, x.b = lo3, x.imm = lo6; break;
    case Op::MOV_IMM: case Op::CMP_IMM: case Op::ADD_IMM8: case Op::SUB_IMM8:
      x.a = lo8, x.imm = imm8;
      break;
    case Op::STR_IMM: case Op::LDR_IMM: x.a = lo0, x.b = lo3, x.imm = imm5 * 4; break;
    case Op::STRH_IMM: case Op::LDRH_IMM: x.a = lo0, x.b = lo3, x.imm = imm5 * 2; break;
    case Op::STRB_IMM: case Op::LDRB_IMM: x.a = lo0, x.b = lo3, x.imm = imm5; break;
    case Op::STR_SP: case Op::LDR_SP: case Op::ADD_SP_REL: x.a = lo8, x.imm = imm8 * 4; break;
    // The base is rounded down to a word: at pc 0x102 with imm8 2, 0x106 becomes 0x104 and the
    // address is 0x10C.
    case Op::LDR_LIT: x.a = lo8, x.imm = ((pc + 4) & ~3u) + imm8 * 4; break;
    case Op::ADR: x.a = lo8, x.imm = ((pc + 4) & ~3u) + imm8 * 4; break;
    case Op::ADD_SP_IMM: case Op::SUB_SP_IMM: x.imm = (h & 0x7F) * 4; break;
    case Op::ADD_HI: case Op::ADD_TO_SP: case Op::ADD_TO_PC: case Op::CMP_HI: case Op::MOV_HI:
    case Op::MOV_TO_SP: case Op::MOV_TO_PC: case Op::BX: case Op::BLX:
      x.a = ((h >> 4) & 8) | (h & 7), x.b = (h >> 3) & 15;
      break;
    case Op::PUSH:
      x.imm = (h & 0xFF) | ((h & 0x100) << 6);  // bit 8 is LR (r14)
      // Counts LR too: 0xB510 gives the mask 0x4010 and c = 2.
      x.c = uint8_t(std::popcount(x.imm));
      break;
    // PC is in neither the mask nor c; OpFacts::words adds it for POP_PC.
    case Op::POP: case Op::POP_PC: x.imm = imm8, x.c = uint8_t(std::popcount(imm8)); break;
    case Op::STM: case Op::LDM: x.a = lo8, x.imm = imm8, x.c = uint8_t(std::popcount(imm8)); break;
    case Op::BEQ: case Op::BNE: case Op::BCS: case Op::BCC: case Op::BMI: case Op::BPL:
    case Op::BVS: case Op::BVC: case Op::BHI: case Op::BLS: case Op::BGE: case Op::BLT:
    case Op::BGT: case Op::BLE:
      // Offsets count halfwords from pc + 4: imm8 0xFE is -2, so -4 bytes, a branch to itself.
      x.imm = pc + 4 + (sign_extend(imm8, 8) << 1);
      break;
    case Op::B: x.imm = pc + 4 + sign_extend((h & 0x7FF) << 1, 12); break;
    case Op::WIDE: x.imm = pc + 4 + bl_offset(h, second); break;  // BL only
    // SVC, BKPT, the hints and UNDEFINED also land here; their facts name neither a nor b.
    default:  // data processing, extend and reverse: Rdn or Rd in bits 2:0, Rm in 5:3
      x.a = lo0, x.b = lo3;
      break;
  }
  return x;
}

}  // namespace vb
