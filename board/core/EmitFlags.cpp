// Host code of the flags: which are live after each instruction, N and Z
// held in registers until they are wanted, C and V as the host's flags leave
// them, and conditional branches on the host's flags where they still hold.
#include "core/BlockEmitter.h"

#ifdef VB_HOST_CODE

#include <type_traits>

namespace vb::host_code {

namespace {

// Whether an operation may leave the block, before or after it runs: a
// branch, a memory access (the bus, a fault, a store into translated code),
// or one left to the interpreter.
bool may_leave(const OpFacts& facts) {
  return facts.ends_block || facts.memory != op_memory::none || facts.runs != op_runs::host;
}

}  // namespace

// The flags `x` surely sets and those it reads, for the liveness pass.
FlagUse flag_use(const TranslatedInsn& x) {
  if (x.op == kOpLine || x.op == kOpCall) return {0, 0, false};
  if (x.op == kOpEnd) return {};
  const OpFacts& facts = facts_of(Op(x.op));
  if (may_leave(facts)) return {};
  return {facts.sure_flags(x.imm), facts.flags_read, false};
}

// Whether `x` may write low register `g`; the end of a block counts as writing
// them all, so that N and Z a register holds go to memory before it.
bool may_write(const TranslatedInsn& x, unsigned g) {
  if (x.op == kOpLine || x.op == kOpCall) return false;
  if (x.op == kOpEnd) return true;
  return registers_of(facts_of(Op(x.op)).writes, x) >> g & 1;
}

// Which flags are read after each instruction before being set again. Every
// exit, and every instruction that may leave the block, reads them all.
void BlockEmitter::find_live_flags() {
  live_after_.assign(block_.insns.size(), kAllFlags);
  uint8_t live = kAllFlags;
  for (size_t i = block_.insns.size(); i-- > 0;) {
    live_after_[i] = live;
    const FlagUse use = flag_use(block_.insns[i]);
    live = use.may_leave ? kAllFlags : uint8_t((live & ~use.sets) | use.reads);
  }
  live_at_start_ = live;
}

// N and Z from `result`: a guest's register (r0-r7) is left to hold them
// until it is written or they are read from memory (PendingState::nz).
void BlockEmitter::store_nz(const Reg32& result) {
  if (!(live() & kNZ)) return void(pending_.nz.reset());
  if (result.getIdx() >= 8) return void(pending_.nz = PendingNz{PendingNz::Register, uint32_t(result.getIdx() - 8)});
  mov(dword[rbx + at_.n], result);
  mov(dword[rbx + at_.z], result);
  pending_.nz.reset();
}

// Uses ecx and the host's flags for a Difference.
void BlockEmitter::store_pending_nz(const std::optional<PendingNz>& nz) {
  if (!nz) return;
  if (nz->kind == PendingNz::Constant) {
    mov(dword[rbx + at_.n], nz->value);
    mov(dword[rbx + at_.z], nz->value);
    return;
  }
  Reg32 source = host(nz->value);
  if (nz->kind == PendingNz::Difference) {
    mov(ecx, source);
    if (nz->immediate) sub(ecx, nz->subtrahend);
    else sub(ecx, host(nz->subtrahend));
    source = ecx;
  }
  mov(dword[rbx + at_.n], source);
  mov(dword[rbx + at_.z], source);
}

// Whether `x` may write a register that the pending N and Z come from.
bool BlockEmitter::writes_nz_source(const TranslatedInsn& x) const {
  const PendingNz& nz = *pending_.nz;
  if (nz.kind == PendingNz::Constant) return false;
  return may_write(x, nz.value) || (nz.kind == PendingNz::Difference && !nz.immediate && may_write(x, nz.subtrahend));
}

// CMP: the host's flags and C and V now, N and Z when they are wanted
// (at once before a branch back to a start that wants them).
template <class Subtrahend>
HostFlags BlockEmitter::compare(unsigned a, const Subtrahend& b) {
  if (!(live() & kNZ) || !loops_wanting_nz()) {
    cmp(host(a), b);
    if (!(live() & kNZ)) pending_.nz.reset();
    else if constexpr (std::is_integral_v<Subtrahend>) pending_.nz = PendingNz{PendingNz::Difference, a, b, true};
    else pending_.nz = PendingNz{PendingNz::Difference, a, uint32_t(b.getIdx() - 8), false};
    if (live() & kC) setae(byte[rbx + at_.c_flag]);
    if (live() & kV) seto(byte[rbx + at_.v]);
    return HostFlags::Sub;
  }
  mov(eax, host(a));
  sub(eax, b);
  return after_sub(eax);
}

// Whether the next instruction is a branch back to the block's start, which wants N and Z in memory.
bool BlockEmitter::loops_wanting_nz() const {
  for (size_t i = index_ + 1; i < block_.insns.size(); ++i) {
    const TranslatedInsn& next = block_.insns[i];
    if (next.op == kOpLine) continue;
    return is_conditional_branch(next.op) && next.imm == block_.start && live_at_start_ & kNZ;
  }
  return false;
}

void BlockEmitter::flush_nz() {
  store_pending_nz(pending_.nz);
  pending_.nz.reset();
}

HostFlags BlockEmitter::after_add(const Reg32& result) {
  store_nz(result);
  if (live() & kC) setc(byte[rbx + at_.c_flag]);
  if (live() & kV) seto(byte[rbx + at_.v]);
  return HostFlags::Add;
}

HostFlags BlockEmitter::after_sub(const Reg32& result) {  // ARM's carry is NOT borrow
  store_nz(result);
  if (live() & kC) setae(byte[rbx + at_.c_flag]);
  if (live() & kV) seto(byte[rbx + at_.v]);
  return HostFlags::Sub;
}

HostFlags BlockEmitter::after_logic(const Reg32& result) {
  store_nz(result);
  return HostFlags::Logic;
}

HostFlags BlockEmitter::after_shift(const Reg32& result) {
  store_nz(result);
  if (live() & kC) setc(byte[rbx + at_.c_flag]);
  return HostFlags::Shift;
}

// Jumps to `taken` if the condition of `op` holds, from the host's flags
// when `flags` can tell, else from the core's.
void BlockEmitter::jump_if(Op op, HostFlags flags, Xbyak::Label& taken) {
  const bool sub_like = flags == HostFlags::Sub;
  const bool any = flags != HostFlags::None;
  const bool carry = flags == HostFlags::Sub || flags == HostFlags::Add || flags == HostFlags::Shift;
  const bool overflow = flags == HostFlags::Sub || flags == HostFlags::Add;
  switch (op) {
    case Op::BEQ: if (any) return void(je(taken, T_NEAR)); break;
    case Op::BNE: if (any) return void(jne(taken, T_NEAR)); break;
    case Op::BMI: if (any) return void(js(taken, T_NEAR)); break;
    case Op::BPL: if (any) return void(jns(taken, T_NEAR)); break;
    case Op::BCS: if (carry) return void(sub_like ? jae(taken, T_NEAR) : jb(taken, T_NEAR)); break;
    case Op::BCC: if (carry) return void(sub_like ? jb(taken, T_NEAR) : jae(taken, T_NEAR)); break;
    case Op::BVS: if (overflow) return void(jo(taken, T_NEAR)); break;
    case Op::BVC: if (overflow) return void(jno(taken, T_NEAR)); break;
    case Op::BHI: if (sub_like) return void(ja(taken, T_NEAR)); break;
    case Op::BLS: if (sub_like) return void(jbe(taken, T_NEAR)); break;
    case Op::BGE: if (overflow) return void(jge(taken, T_NEAR)); break;
    case Op::BLT: if (overflow) return void(jl(taken, T_NEAR)); break;
    case Op::BGT: if (overflow) return void(jg(taken, T_NEAR)); break;
    case Op::BLE: if (overflow) return void(jle(taken, T_NEAR)); break;
    default: break;
  }
  flush_nz();
  // From the core's flags. C and V (0 or 1) are read as the bytes that
  // SETcc writes: a wider read of a narrower store just written stalls the
  // host, which cannot forward it.
  Xbyak::Label not_taken;
  auto zero = [&](int32_t flag) {
    if (flag == at_.c_flag || flag == at_.v) cmp(byte[rbx + flag], 0);
    else cmp(dword[rbx + flag], 0);
  };
  auto n_equals_v = [&] {  // leaves ZF set if N == V
    mov(eax, dword[rbx + at_.n]);
    shr(eax, 31);
    cmp(al, byte[rbx + at_.v]);
  };
  switch (op) {
    case Op::BEQ: zero(at_.z); je(taken, T_NEAR); break;
    case Op::BNE: zero(at_.z); jne(taken, T_NEAR); break;
    case Op::BMI: zero(at_.n); js(taken, T_NEAR); break;
    case Op::BPL: zero(at_.n); jns(taken, T_NEAR); break;
    case Op::BCS: zero(at_.c_flag); jne(taken, T_NEAR); break;
    case Op::BCC: zero(at_.c_flag); je(taken, T_NEAR); break;
    case Op::BVS: zero(at_.v); jne(taken, T_NEAR); break;
    case Op::BVC: zero(at_.v); je(taken, T_NEAR); break;
    case Op::BHI: zero(at_.z); je(not_taken, T_NEAR); zero(at_.c_flag); jne(taken, T_NEAR); break;
    case Op::BLS: zero(at_.z); je(taken, T_NEAR); zero(at_.c_flag); je(taken, T_NEAR); break;
    case Op::BGE: n_equals_v(); je(taken, T_NEAR); break;
    case Op::BLT: n_equals_v(); jne(taken, T_NEAR); break;
    case Op::BGT: zero(at_.z); je(not_taken, T_NEAR); n_equals_v(); je(taken, T_NEAR); break;
    case Op::BLE: zero(at_.z); je(taken, T_NEAR); n_equals_v(); jne(taken, T_NEAR); break;
    default: break;
  }
  L(not_taken);
}

template HostFlags BlockEmitter::compare(unsigned, const uint32_t&);
template HostFlags BlockEmitter::compare(unsigned, const Xbyak::Reg32&);

}  // namespace vb::host_code

#endif
