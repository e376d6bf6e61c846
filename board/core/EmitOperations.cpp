// Host code of each operation, by family; each returns what the host flags
// mean after it, or nothing for an operation of another family.
#include "core/BlockEmitter.h"

#ifdef VB_HOST_CODE

#include <cstdlib>
#include <memory>
#include <optional>

namespace vb::host_code {

// One operation; returns what the host flags now mean.
HostFlags BlockEmitter::operation(const TranslatedInsn& x, HostFlags flags) {
  if (x.op == kOpLine) return line_operation(x, flags);
  if (x.op == kOpEnd) {
    exit_to(x, x.pc, 0, 0);
    return HostFlags::None;
  }
  if (x.op == kOpCall) {
    bl_second_fetch(x);
    mov(in_core(14), (x.pc + 4) | 1);
    return HostFlags::None;
  }
  for (auto family : {&BlockEmitter::shift_add_subtract, &BlockEmitter::data_processing, &BlockEmitter::high_register,
                      &BlockEmitter::load_store, &BlockEmitter::address_or_stack, &BlockEmitter::extend_reverse,
                      &BlockEmitter::multiple})
    if (const std::optional<HostFlags> done = (this->*family)(x)) return *done;
  return branch(x, flags);
}

// Shifts by immediate, add and subtract, move and compare an immediate.
std::optional<HostFlags> BlockEmitter::shift_add_subtract(const TranslatedInsn& x) {
  const uint32_t imm = x.imm;
  const Op op = Op(x.op);
  HostFlags flags = HostFlags::None;
  switch (op) {
    case Op::LSL_IMM: {
      const Reg32 d = target(x.a, x.b);
      if (imm) {
        shl(d, imm);
        flags = after_shift(d);
      } else {  // MOVS: N and Z of Rm itself, which the next instructions often overwrite less
        test(d, d);
        flags = after_logic(x.a == x.b ? d : host(x.b));
      }
      return result(x.a, d, flags);
    }
    case Op::LSR_IMM: case Op::ASR_IMM: {
      const Reg32 d = target(x.a, x.b);
      if (imm == 32) {
        if (live() & kC) {
          mov(ecx, d);
          shr(ecx, 31);
          mov(dword[rbx + at_.c_flag], ecx);
        }
        op == Op::LSR_IMM ? xor_(d, d) : sar(d, 31);
        flags = after_logic(d);
      } else {
        op == Op::LSR_IMM ? shr(d, imm) : sar(d, imm);
        flags = after_shift(d);
      }
      return result(x.a, d, flags);
    }
    case Op::ADD_REG: { const Reg32 d = target(x.a, x.b, x.c); add(d, host(x.c)); return result(x.a, d, after_add(d)); }
    case Op::SUB_REG: { const Reg32 d = target(x.a, x.b, x.c); sub(d, host(x.c)); return result(x.a, d, after_sub(d)); }
    case Op::ADD_IMM3: { const Reg32 d = target(x.a, x.b); add(d, imm); return result(x.a, d, after_add(d)); }
    case Op::SUB_IMM3: { const Reg32 d = target(x.a, x.b); sub(d, imm); return result(x.a, d, after_sub(d)); }
    case Op::ADD_IMM8: add(host(x.a), imm); return after_add(host(x.a));
    case Op::SUB_IMM8: sub(host(x.a), imm); return after_sub(host(x.a));
    case Op::MOV_IMM:
      mov(host(x.a), imm);
      if (live() & kNZ) pending_.nz = PendingNz{PendingNz::Constant, imm};
      else pending_.nz.reset();
      return HostFlags::None;
    case Op::CMP_IMM:
      if (imm == 0) {  // the host's flags of x - 0, with the result x itself
        test(host(x.a), host(x.a));
        return after_sub(host(x.a));
      }
      return compare(x.a, imm);
    default:
      return std::nullopt;
  }
}

// Data processing on low registers: Rdn is also the first operand.
std::optional<HostFlags> BlockEmitter::data_processing(const TranslatedInsn& x) {
  switch (Op(x.op)) {
    case Op::AND: and_(host(x.a), host(x.b)); return after_logic(host(x.a));
    case Op::EOR: xor_(host(x.a), host(x.b)); return after_logic(host(x.a));
    case Op::ORR: or_(host(x.a), host(x.b)); return after_logic(host(x.a));
    case Op::BIC:
      mov(eax, host(x.b));
      not_(eax);
      and_(host(x.a), eax);
      return after_logic(host(x.a));
    case Op::MVN: {
      const Reg32 d = target(x.a, x.b);
      not_(d);
      test(d, d);
      return result(x.a, d, after_logic(d));
    }
    case Op::TST:
      if (!(live() & kNZ)) {
        test(host(x.a), host(x.b));
        return after_logic(eax);
      }
      mov(eax, host(x.a));
      and_(eax, host(x.b));
      return after_logic(eax);
    case Op::MUL: imul(host(x.a), host(x.b)); test(host(x.a), host(x.a)); return after_logic(host(x.a));
    case Op::ADC:
      cmp(byte[rbx + at_.c_flag], 1);  // borrow when C is 0: the host's carry is NOT C
      cmc();
      adc(host(x.a), host(x.b));
      return after_add(host(x.a));
    case Op::SBC:
      cmp(byte[rbx + at_.c_flag], 1);  // the host's borrow is NOT C
      sbb(host(x.a), host(x.b));
      return after_sub(host(x.a));
    case Op::RSB: {  // 0 - Rm: the host's NEG sets the flags of that subtraction
      const Reg32 d = target(x.a, x.b);
      neg(d);
      return result(x.a, d, after_sub(d));
    }
    case Op::CMP_REG:
      return compare(x.a, host(x.b));
    case Op::CMN: mov(eax, host(x.a)); add(eax, host(x.b)); return after_add(eax);
    default:
      return std::nullopt;
  }
}

// High registers and branch-exchange.
std::optional<HostFlags> BlockEmitter::high_register(const TranslatedInsn& x) {
  const Op op = Op(x.op);
  switch (op) {
    case Op::ADD_HI: read(eax, x.a, x.pc); read(ecx, x.b, x.pc); add(eax, ecx); write(x.a, eax); return HostFlags::None;
    case Op::ADD_TO_SP: read(ecx, x.b, x.pc); add(ecx, ebp); and_(ecx, ~3u); mov(ebp, ecx); return HostFlags::None;
    case Op::CMP_HI: read(eax, x.a, x.pc); read(ecx, x.b, x.pc); sub(eax, ecx); return after_sub(eax);
    case Op::MOV_HI: read(eax, x.b, x.pc); write(x.a, eax); return HostFlags::None;
    case Op::MOV_TO_SP: read(eax, x.b, x.pc); and_(eax, ~3u); mov(ebp, eax); return HostFlags::None;
    case Op::MOV_TO_PC: read(edx, x.b, x.pc); exit_computed(x, 2); return HostFlags::None;
    case Op::ADD_TO_PC: read(edx, x.b, x.pc); add(edx, x.pc + 4); exit_computed(x, 2); return HostFlags::None;
    case Op::BX: case Op::BLX: {
      Xbyak::Label& leave = leave_before(x);
      read(edx, x.b, x.pc);
      test(dl, 1);
      jz(leave, T_NEAR);
      if (op == Op::BX) {
        Xbyak::Label plain;
        cmp(edx, 0xF0000000u);
        jb(plain, T_NEAR);
        cmp(dword[rbx + at_.ipsr], 0);
        jne(leave, T_NEAR);
        L(plain);
      } else {
        mov(in_core(14), (x.pc + 2) | 1);
      }
      exit_computed(x, 2);
      return HostFlags::None;
    }
    default:
      return std::nullopt;
  }
}

// Loads and stores of one datum.
std::optional<HostFlags> BlockEmitter::load_store(const TranslatedInsn& x) {
  const uint32_t imm = x.imm;
  const Op op = Op(x.op);
  switch (op) {
    case Op::LDR_LIT:
      if (memmap::in_sram(imm)) {
        mov(host(x.a), dword[rbx + at_.sram + int32_t(imm - kSramBase)]);
      } else if (imm + 4 <= kFlashSize) {
        if (pending_.cache) {
          charge_known_data_read(FlashLines::line_of(imm));
        } else {
          mov(eax, imm);
          charge_data_read(pending_, nullptr);
        }
        mov(host(x.a), dword[rbx + at_.flash + int32_t(imm)]);
      } else {
        jmp(leave_before(x), T_NEAR);
      }
      return HostFlags::None;
    case Op::STR_REG: case Op::STRH_REG: case Op::STRB_REG:
      sram_offset(host(x.b), host(x.c));
      store(x, x.a, op == Op::STR_REG ? 4 : op == Op::STRH_REG ? 2 : 1);
      return HostFlags::None;
    case Op::LDR_REG: case Op::LDRH_REG: case Op::LDRB_REG: case Op::LDRSB_REG: case Op::LDRSH_REG:
      sram_offset(host(x.b), host(x.c));
      load(x, x.a, op == Op::LDR_REG ? 4 : (op == Op::LDRH_REG || op == Op::LDRSH_REG) ? 2 : 1,
           op == Op::LDRSB_REG || op == Op::LDRSH_REG);
      return HostFlags::None;
    case Op::STR_IMM: case Op::STRH_IMM: case Op::STRB_IMM:
      sram_offset(host(x.b), imm);
      store(x, x.a, op == Op::STR_IMM ? 4 : op == Op::STRH_IMM ? 2 : 1);
      return HostFlags::None;
    case Op::LDR_IMM: case Op::LDRH_IMM: case Op::LDRB_IMM:
      sram_offset(host(x.b), imm);
      load(x, x.a, op == Op::LDR_IMM ? 4 : op == Op::LDRH_IMM ? 2 : 1, false);
      return HostFlags::None;
    case Op::STR_SP: sram_offset(ebp, imm); store(x, x.a, 4); return HostFlags::None;
    case Op::LDR_SP: sram_offset(ebp, imm); load(x, x.a, 4, false); return HostFlags::None;
    default:
      return std::nullopt;
  }
}

// Address generation and stack adjustment.
std::optional<HostFlags> BlockEmitter::address_or_stack(const TranslatedInsn& x) {
  const uint32_t imm = x.imm;
  switch (Op(x.op)) {
    case Op::ADR: mov(host(x.a), imm); return HostFlags::None;
    case Op::ADD_SP_REL: lea(eax, ptr[rbp + imm]); mov(host(x.a), eax); return HostFlags::None;
    case Op::ADD_SP_IMM: lea(ebp, ptr[rbp + imm]); return HostFlags::None;
    case Op::SUB_SP_IMM: lea(ebp, ptr[rbp - int32_t(imm)]); return HostFlags::None;
    default:
      return std::nullopt;
  }
}

// Extend and reverse.
std::optional<HostFlags> BlockEmitter::extend_reverse(const TranslatedInsn& x) {
  switch (Op(x.op)) {
    case Op::SXTH: movsx(eax, host(x.b).cvt16()); mov(host(x.a), eax); return HostFlags::None;
    case Op::SXTB: movsx(eax, host(x.b).cvt8()); mov(host(x.a), eax); return HostFlags::None;
    case Op::UXTH: movzx(eax, host(x.b).cvt16()); mov(host(x.a), eax); return HostFlags::None;
    case Op::UXTB: movzx(eax, host(x.b).cvt8()); mov(host(x.a), eax); return HostFlags::None;
    case Op::REV: mov(eax, host(x.b)); bswap(eax); mov(host(x.a), eax); return HostFlags::None;
    default:
      return std::nullopt;
  }
}

// Multiple stores within SRAM, loads within SRAM or flash.
std::optional<HostFlags> BlockEmitter::multiple(const TranslatedInsn& x) {
  const uint32_t imm = x.imm;
  switch (Op(x.op)) {
    case Op::PUSH:
      lea(eax, ptr[rbp - int32_t(4 * x.c)]);
      sram_words_to_store(x, x.c);
      store_list(imm);
      sub(ebp, 4 * x.c);
      return HostFlags::None;
    case Op::STM:
      mov(eax, host(x.a));
      sram_words_to_store(x, x.c);
      store_list(imm);
      add(host(x.a), 4 * x.c);
      return HostFlags::None;
    case Op::POP:
      mov(eax, ebp);
      words_to_load(x, x.c, false);
      load_list(imm);
      add(ebp, 4 * x.c);
      return HostFlags::None;
    case Op::LDM:
      mov(eax, host(x.a));
      words_to_load(x, x.c, false);
      if (!(imm & (1u << x.a))) add(host(x.a), 4 * x.c);  // no writeback when the base is loaded
      load_list(imm);
      return HostFlags::None;
    case Op::POP_PC: {
      Xbyak::Label& leave = leave_before(x);
      Xbyak::Label plain;
      mov(eax, ebp);
      words_to_load(x, x.c + 1u, true);  // a return address from flash: the interpreter
      mov(eax, dword[rdx + 4 * int(x.c)]);
      test(al, 1);
      jz(leave, T_NEAR);
      cmp(eax, 0xF0000000u);
      jb(plain, T_NEAR);
      cmp(dword[rbx + at_.ipsr], 0);
      jne(leave, T_NEAR);
      L(plain);
      load_list(imm);
      add(ebp, 4 * (x.c + 1u));
      mov(edx, eax);
      exit_computed(x, 4 + x.c);
      return HostFlags::None;
    }
    default:
      return std::nullopt;
  }
}

// Branches (taken 2, not taken 1), and NOP.
HostFlags BlockEmitter::branch(const TranslatedInsn& x, HostFlags flags) {
  const uint32_t imm = x.imm;
  const Op op = Op(x.op);
  switch (op) {
    case Op::B: exit_to(x, imm, 2); return HostFlags::None;
    case Op::WIDE:  // BL to the other memory
      bl_second_fetch(x);
      mov(in_core(14), (x.pc + 4) | 1);
      exit_to(x, imm, 3);
      return HostFlags::None;
    case Op::NOP: return HostFlags::None;
    default:
      if (is_conditional_branch(x.op)) {
        auto taken = std::make_shared<Xbyak::Label>();
        jump_if(op, flags, *taken);
        if (index_ + 1 == block_.insns.size()) {
          exit_to(x, x.pc + 2, 1);
          L(*taken);
          exit_to(x, imm, 2);
        } else {  // a side exit, placed out of line: the block goes on when not taken
          cold_.push_back([this, x, taken, state = pending_] {
            pending_ = state;
            L(*taken);
            exit_to(x, x.imm, 2);
          });
        }
        return HostFlags::None;
      }
      std::abort();  // translate_block() lets no other operation through
  }
}

// Where an operation on low register `first` computes guest register `d`:
// d's own host register, with `first` copied in unless it is d, or eax
// when that copy would overwrite `other`, an operand still to be read.
Xbyak::Reg32 BlockEmitter::target(unsigned d, unsigned first, int other) {
  if (d == first) return host(d);
  if (int(d) == other) {
    mov(eax, host(first));
    return eax;
  }
  mov(host(d), host(first));
  return host(d);
}

HostFlags BlockEmitter::result(unsigned d, const Reg32& computed, HostFlags flags) {
  if (computed.getIdx() != host(d).getIdx()) mov(host(d), computed);
  return flags;
}

// A BL's second halfword, from the next flash line when it starts one.
void BlockEmitter::bl_second_fetch(const TranslatedInsn& x) {
  if (timed_ && FlashLines::line_of(x.pc + 2) != FlashLines::line_of(x.pc)) enter_line(x.pc + 2);
}

// A high register operand; PC reads as the instruction's address + 4.
void BlockEmitter::read(const Reg32& to, unsigned g, uint32_t pc) {
  if (g == 15) mov(to, pc + 4);
  else if (in_host(g)) mov(to, host(g));
  else mov(to, in_core(g));
}

void BlockEmitter::write(unsigned g, const Reg32& from) {
  if (in_host(g)) mov(host(g), from);
  else mov(in_core(g), from);
}

}  // namespace vb::host_code

#endif
