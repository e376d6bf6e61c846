// Host code of loads and stores: SRAM inline, tested with one instruction;
// flash out of line, charged as the read path charges it; anything else
// through the bus, or left to the interpreter.
#include "core/BlockEmitter.h"

#ifdef VB_HOST_CODE

#include <bit>
#include <memory>

namespace vb::host_code {

static_assert(std::has_single_bit(kFlashSize) && std::has_single_bit(kSramSize) && kSramBase % kSramSize == 0,
              "an access tests alignment and memory with one mask");

namespace {

// The bus, for host code: bit 32 of what they return says whether the access
// completed (Core::read_slow, Core::write_slow), bits 31-0 the value read.
uint64_t bus_read(Core* core, uint32_t address, uint32_t size) {
  uint32_t value = 0;
  const bool completed = core->read_slow(address, size, value);
  return uint64_t(completed) << 32 | value;
}
uint64_t bus_write(Core* core, uint32_t address, uint32_t size, uint32_t value) {
  return uint64_t(core->write_slow(address, size, value)) << 32;
}

}  // namespace

void BlockEmitter::load_into(const Reg32& to, const Xbyak::RegExp& at, unsigned bytes, bool sign) {
  if (bytes == 4) mov(to, dword[at]);
  else if (bytes == 2) sign ? movsx(to, word[at]) : movzx(to, word[at]);
  else sign ? movsx(to, byte[at]) : movzx(to, byte[at]);
}

// A load into guest register `g` (a low one) from the address sram_offset put in ecx.
// A version reads SRAM and the flash lines it holds; anything else the block's own code does.
void BlockEmitter::load(const TranslatedInsn& x, unsigned g, unsigned bytes, bool sign) {
  if (version_) return version_load(g, bytes, sign);
  Xbyak::Label& leave = leave_before(x);
  Xbyak::Label other;
  test_in_sram(bytes);
  jnz(other, T_NEAR);
  load_into(host(g), rbx + rcx + at_.sram, bytes, sign);
  cold_.push_back([this, x, g, &leave, other, bytes, sign, state = pending_, after = end_of_instruction()]() mutable {
    Xbyak::Label elsewhere;
    L(other);
    lea(eax, ptr[ecx + kSramBase]);
    test(eax, ~(kFlashSize - 1) | (bytes - 1));  // aligned and in flash
    jnz(elsewhere, T_NEAR);
    charge_data_read(state, nullptr);
    load_into(host(g), rbx + rax + at_.flash, bytes, sign);
    jmp(*after, T_NEAR);
    L(elsewhere);
    if (bytes > 1) {
      test(eax, bytes - 1);
      jnz(leave, T_NEAR);
    }
    through_bus(x, state, [&] {
      mov(esi, eax);
      mov(edx, bytes);
      mov(rax, reinterpret_cast<uintptr_t>(&bus_read));
      call(rax);
    });
    if (bytes == 2 && sign) movsx(eax, ax);
    if (bytes == 1 && sign) movsx(eax, al);
    write(g, eax);
    leave_after_bus_access(x, state, *after);
  });
}

// An access that only the bus can make (a peripheral, the SCS, a fault):
// the core's state as the interpreter has it at this instruction goes to
// memory, `call` calls the bus with the core in rdi and the address in
// eax, and the guest registers come back. An access that did not complete
// leaves for the run loop, as the interpreter does; else rax holds the
// value read.
template <class Call>
void BlockEmitter::through_bus(const TranslatedInsn& x, const PendingState& state, Call call) {
  Xbyak::Label completed;
  for (unsigned r : kHostHeld) mov(in_core(r), host(r));
  lea(rcx, ptr[kCycles + int32_t(x.cost_before)]);
  mov(qword[rbx + at_.cycles], rcx);
  lea(rcx, ptr[kRetired + int32_t(x.index)]);
  mov(qword[rbx + at_.instret], rcx);
  mov(dword[rbx + at_.pc], x.pc);
  store_pending(state);
  mov(rdi, rbx);
  call();
  for (unsigned r : kHostHeld) mov(host(r), in_core(r));
  mov(kCycles, qword[rbx + at_.cycles]);
  mov(kRetired, qword[rbx + at_.instret]);
  bt(rax, 32);
  jc(completed, T_NEAR);
  mov(eax, uint32_t(kExitToRunLoop));
  jmp(exit_, T_NEAR);
  L(completed);
  sub(kCycles, int32_t(x.cost_before));
  sub(kRetired, int32_t(x.index));
}

// After an access through the bus the block goes on only if the rest of
// it still fits before the deadline, which the access may have moved (an
// interrupt, an event, a stop; the block's whole worst case stands for the
// rest), and translations were not dropped; else it leaves after it.
// A version, which stored its state for the access, puts back the state
// of its entry that its code goes on from.
void BlockEmitter::leave_after_bus_access(const TranslatedInsn& x, const PendingState& state, Xbyak::Label& after) {
  Xbyak::Label leave;
  lea(rax, ptr[kCycles + int32_t(x.cost_before + 2 + block_.prefix_worst)]);
  cmp(rax, qword[rbx + at_.deadline]);
  jae(leave, T_NEAR);
  mov(rax, reinterpret_cast<uintptr_t>(region_generation_));
  cmp(qword[rax], int32_t(generation_));
  jne(leave, T_NEAR);
  if (state.cache) store_cache(*state.cache, stored_cache_);
  jmp(after, T_NEAR);
  L(leave);  // the pending state is in memory already, and the access may have reset it
  count(x, 2, 1);
  mov(dword[rbx + at_.pc], x.pc + 2);
  mov(eax, uint32_t(kExitComputed));
  jmp(exit_, T_NEAR);
}

// A store of guest register `g` to the address sram_offset put in ecx.
// A version stores to SRAM outside translated code; anything else the block's own code does.
void BlockEmitter::store(const TranslatedInsn& x, unsigned g, unsigned bytes) {
  Xbyak::Label& leave = version_ ? in_general_code() : leave_before(x);
  Xbyak::Label other;
  test_in_sram(bytes);
  jnz(other, T_NEAR);
  if_sram_code(leave, [&] {
    mov(edx, ecx);
    shr(edx, kCodePageShift);
    cmp(byte[rbx + rdx + at_.sram_pages], 0);
  });
  const Xbyak::RegExp at = rbx + rcx + at_.sram;
  const Reg32 value = host(g);
  if (bytes == 4) mov(dword[at], value);
  else if (bytes == 2) mov(word[at], value.cvt16());
  else mov(byte[at], value.cvt8());
  if (version_) {
    cold_.push_back([this, other, &leave]() mutable {
      L(other);
      jmp(leave, T_NEAR);
    });
    return;
  }
  cold_.push_back([this, x, g, &leave, other, bytes, state = pending_, after = end_of_instruction()]() mutable {
    L(other);
    lea(eax, ptr[ecx + kSramBase]);
    if (bytes > 1) {
      test(eax, bytes - 1);
      jnz(leave, T_NEAR);
    }
    cmp(eax, kFlashSize);
    jb(leave, T_NEAR);  // a store to flash faults: the interpreter says so
    through_bus(x, state, [&] {
      mov(esi, eax);
      mov(edx, bytes);
      mov(ecx, host(g));
      mov(rax, reinterpret_cast<uintptr_t>(&bus_write));
      call(rax);
    });
    leave_after_bus_access(x, state, *after);
  });
}

// eax: the SRAM offset of `words` words stored from the guest address in
// eax, or leave unless they lie in SRAM outside translated code.
void BlockEmitter::sram_words_to_store(const TranslatedInsn& x, unsigned words) {
  Xbyak::Label& leave = leave_before(x);
  test(eax, 3);
  jnz(leave, T_NEAR);
  sub(eax, kSramBase);
  cmp(eax, kSramSize - 4 * words);
  ja(leave, T_NEAR);
  if_sram_code(leave, [&, words] {
    lea(ecx, ptr[rax + 4 * words - 1]);
    shr(ecx, kCodePageShift);
    cmp(byte[rbx + rcx + at_.sram_pages], 0);
    jne(leave, T_NEAR);
    mov(ecx, eax);
    shr(ecx, kCodePageShift);
    cmp(byte[rbx + rcx + at_.sram_pages], 0);
  });
}

// Only while SRAM holds translated code do stores test the pages they
// write: `test_pages` leaves the host's Z clear for one that holds some,
// which goes to `leave`. Keeps every register but rcx and rdx.
template <class TestPages>
void BlockEmitter::if_sram_code(Xbyak::Label& leave, TestPages test_pages) {
  Xbyak::Label test, back;
  cmp(byte[rbx + at_.sram_code], 0);
  jne(test, T_NEAR);
  L(back);
  cold_.push_back([this, &leave, test, back, test_pages]() mutable {
    L(test);
    test_pages();
    jne(leave, T_NEAR);
    jmp(back, T_NEAR);
  });
}

void BlockEmitter::store_list(uint32_t list) {
  unsigned i = 0;
  for (uint32_t m = list; m; m &= m - 1, ++i) {
    const unsigned g = unsigned(std::countr_zero(m));
    const Xbyak::Address word = dword[rbx + rax + at_.sram + 4 * int(i)];
    if (in_host(g)) {
      mov(word, host(g));
    } else {
      mov(edx, in_core(g));
      mov(word, edx);
    }
  }
}

// rdx: where `words` words loaded from the guest address in eax are held,
// all in SRAM or (unless `sram_only`) all in flash, whose read path is
// charged word by word; else leave (a version: where the block's own code does).
void BlockEmitter::words_to_load(const TranslatedInsn& x, unsigned words, bool sram_only) {
  Xbyak::Label& leave = version_ && !sram_only ? in_general_code() : leave_before(x);
  Xbyak::Label from_flash, held;
  lea(ecx, ptr[eax - int32_t(kSramBase)]);
  if (words == 1) {  // aligned and in SRAM: one test
    test_in_sram(4);
    jnz(sram_only ? leave : from_flash, T_NEAR);
  } else {
    test(cl, 3);
    jnz(leave, T_NEAR);
    cmp(ecx, kSramSize - 4 * words);
    ja(sram_only ? leave : from_flash, T_NEAR);
  }
  lea(rdx, ptr[rbx + rcx + at_.sram]);
  if (sram_only) return;
  L(held);
  cold_.push_back([this, &leave, from_flash, held, words, state = pending_]() mutable {
    L(from_flash);
    test(al, 3);
    jnz(leave, T_NEAR);
    cmp(eax, kFlashSize - 4 * words);
    ja(leave, T_NEAR);
    if (timed_) {
      for (unsigned w = 0; w < words; ++w) {
        if (w) add(eax, 4);
        charge_data_read(state, &leave);
      }
      if (words > 1) sub(eax, 4 * (words - 1));
    }
    lea(rdx, ptr[rbx + rax + at_.flash]);
    jmp(held, T_NEAR);
  });
}

void BlockEmitter::load_list(uint32_t list) {
  unsigned i = 0;
  for (uint32_t m = list; m; m &= m - 1, ++i) mov(host(unsigned(std::countr_zero(m))), dword[rdx + 4 * int(i)]);
}

}  // namespace vb::host_code

#endif
