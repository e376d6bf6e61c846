// Host code of a block's exits: to a static target through a link, to a
// computed one through the table of host code by address, round a loop on
// the block itself, and to the interpreter for one instruction. Each stores
// what memory does not hold yet and counts cycles and instructions.
#include "core/BlockEmitter.h"

#ifdef VB_HOST_CODE

#include <memory>

namespace vb::host_code {

// Stores what `state` holds that memory does not (it uses ecx, rcx and the host's flags).
void BlockEmitter::store_pending(const PendingState& state) {
  store_pending_nz(state.nz);
  if (state.line) mov(dword[rbx + at_.fetch_line], *state.line);
  if (state.prefetched) mov(dword[rbx + at_.prefetched], *state.prefetched);
  if (state.cache) store_cache(stored_cache_, *state.cache);
}

// Counts the block's cycles and instructions before `x`, and `cost` and `retired` of x's own.
void BlockEmitter::count(const TranslatedInsn& x, uint32_t cost, unsigned retired) {
  if (uint32_t c = x.cost_before + cost) add(kCycles, int32_t(c));
  if (uint32_t n = x.index + retired) add(kRetired, int32_t(n));
}

// Leaves for `target`; within the block's memory through a link that
// execute_native fills with the target's code once it has some.
void BlockEmitter::exit_to(const TranslatedInsn& x, uint32_t target, uint32_t cost, unsigned retired) {
  if (target == block_.start && !block_.steady_loop && loop_past_entry(x, cost, retired)) return;
  store_pending(pending_);
  count(x, cost, retired);
  if ((target < kFlashSize) != in_flash_ || !(target < kFlashSize || memmap::in_sram(target))) {
    mov(dword[rbx + at_.pc], target);
    mov(eax, uint32_t(kExitComputed));
    jmp(exit_, T_NEAR);
    return;
  }
  // A loop on itself (a version's only if it comes round to its own state);
  // a polling loop goes round by the run.
  if (target == block_.start && (!version_ || entry_state(pending_) == *version_)) {
    if (!block_.steady_loop) return void(jmp(entry_, T_NEAR));
    mov(dword[rbx + at_.pc], target);
    mov(eax, uint32_t(kExitRepeat));
    jmp(exit_, T_NEAR);
    return;
  }
  auto link = std::make_shared<Xbyak::Label>();
  jmp(qword[rip + *link]);
  cold_.push_back([this, link, target] {
    Xbyak::Label unlinked;
    align(8);
    L(*link);
    putL(unlinked);
    L(unlinked);
    mov(dword[rbx + at_.pc], target);
    lea(rax, ptr[rip + *link]);
    if (version_) or_(rax, int32_t(kFromVersion));
    jmp(exit_, T_NEAR);
  });
}

// A loop on itself: a version's in its own state, or the block's own code
// past its first line's test. It tests the deadline itself and goes on
// past what the block's start would test or store, the block's own code
// after fetching its first line from what it knows here (nothing to fetch
// if it comes round in that line); false if it cannot.
bool BlockEmitter::loop_past_entry(const TranslatedInsn& x, uint32_t cost, unsigned retired) {
  if (version_ ? !(entry_state(pending_) == *version_) : first_line_) return false;
  auto not_entered = std::make_shared<Xbyak::Label>();
  const PendingState state = pending_;
  if (live_at_start_ & kNZ) flush_nz();  // the block begins with N and Z in memory
  count(x, cost, retired);
  lea(rax, ptr[kCycles + int32_t(block_.prefix_worst)]);
  cmp(rax, qword[rbx + at_.deadline]);
  jae(*not_entered, T_NEAR);
  if (!version_ && pending_.line != FlashLines::line_of(block_.start)) enter_line(block_.start);
  jmp(version_ ? body_ : after_first_line_, T_NEAR);
  pending_ = state;
  cold_.push_back([this, not_entered, state] {
    L(*not_entered);
    store_pending(state);
    mov(dword[rbx + at_.pc], block_.start);
    mov(eax, uint32_t(kExitNotEntered));
    jmp(exit_, T_NEAR);
  });
  return true;
}

// Leaves for the address in edx, bit 0 cleared: straight to its host code
// if it has some.
void BlockEmitter::exit_computed(const TranslatedInsn& x, uint32_t cost) {
  Xbyak::Label in_sram, no_code;
  and_(edx, ~1u);
  mov(dword[rbx + at_.pc], edx);
  store_pending(pending_);
  count(x, cost, 1);
  mov(rcx, reinterpret_cast<uintptr_t>(code_by_address_));
  cmp(edx, kFlashSize);
  jae(in_sram, T_NEAR);
  mov(rax, qword[rcx + rdx * 4]);  // 8 bytes per halfword
  test(rax, rax);
  jz(no_code, T_NEAR);
  jmp(rax);
  L(in_sram);
  sub(edx, kSramBase);
  cmp(edx, kSramSize);
  jae(no_code, T_NEAR);
  mov(rax, qword[rcx + rdx * 4 + kFlashSize * 4]);
  test(rax, rax);
  jz(no_code, T_NEAR);
  jmp(rax);
  L(no_code);
  mov(eax, uint32_t(kExitComputed));
  jmp(exit_, T_NEAR);
}

// The interpreter executes this instruction: a label to jump to.
Xbyak::Label& BlockEmitter::leave_before(const TranslatedInsn& x) {
  if (!deopt_) {
    deopt_ = std::make_shared<Xbyak::Label>();
    cold_.push_back([this, x, label = deopt_, state = pending_] {
      L(*label);
      store_pending(state);
      count(x, 0, 0);
      mov(dword[rbx + at_.pc], x.pc);
      mov(eax, uint32_t(kExitInterpretOne));
      jmp(exit_, T_NEAR);
    });
  }
  return *deopt_;
}

}  // namespace vb::host_code

#endif
