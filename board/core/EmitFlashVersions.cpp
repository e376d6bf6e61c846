// What a version of a flash block emits besides what the block's own code
// does: the test of the read path's state at its entry, fetches and literal
// loads decided at translation, the cache's lines as it leaves them, and the
// way on in the block's own code for what it cannot know.
#include "core/BlockEmitter.h"

#ifdef VB_HOST_CODE

#include <memory>

namespace vb::host_code {

// A version goes on in the block's own code from this instruction, its state stored: a label to jump to.
Xbyak::Label& BlockEmitter::in_general_code() {
  if (!to_general_) {
    to_general_ = std::make_shared<Xbyak::Label>();
    cold_.push_back([this, label = to_general_, state = pending_, insn = index_] {
      L(*label);
      store_pending(state);
      jmp(general_insns_[insn], T_NEAR);
    });
  }
  return *to_general_;
}

// Turns the cache's lines in memory from `from` into `to`, flags and all. Uses rcx.
void BlockEmitter::store_cache(uint64_t from, uint64_t to) {
  if (from == to) return;
  for (unsigned i = 0; i < FlashLines::kCacheLines; ++i) {
    const uint32_t gone = FlashLines::slot(from, i), come = FlashLines::slot(to, i);
    if (gone != FlashLines::kLines && !FlashLines::holds(to, gone)) mov(byte[rbx + at_.resident + int32_t(gone)], 0);
    if (come != FlashLines::kLines && !FlashLines::holds(from, come)) mov(byte[rbx + at_.resident + int32_t(come)], 1);
  }
  mov(rcx, to);
  mov(qword[rbx + at_.cache], rcx);
}

// What a version for the state `state` leaves with would be made for.
FlashEntry BlockEmitter::entry_state(const PendingState& state) const {
  const uint32_t first = FlashLines::line_of(block_.start);
  return {*state.cache, state.line == first, prefetch_holds(state, first)};
}

// Whether the prefetch buffer holds `line` in a version's state `state`.
bool BlockEmitter::prefetch_holds(const PendingState& state, uint32_t line) const {
  if (!path_.prefetch) return false;
  if (state.prefetched) return *state.prefetched == line;
  return version_->prefetched;  // only the first line is fetched before the buffer is known
}

// Goes to `other` unless the read path's state in memory is the version's.
void BlockEmitter::test_entry(Xbyak::Label& other) {
  const uint32_t first = FlashLines::line_of(block_.start);
  mov(rax, version_->cache);
  cmp(qword[rbx + at_.cache], rax);
  jne(other, T_NEAR);
  cmp(dword[rbx + at_.fetch_line], first);
  if (version_->fetched) jne(other, T_NEAR);
  else je(other, T_NEAR);
  if (!version_->fetched && path_.prefetch) {
    cmp(dword[rbx + at_.prefetched], first);
    if (version_->prefetched) jne(other, T_NEAR);
    else je(other, T_NEAR);
  }
}

// A version's fetch: decided here, nothing to test.
void BlockEmitter::enter_known_line(uint32_t line) {
  const bool in_cache = FlashLines::holds(*pending_.cache, line);
  const bool hit = in_cache || prefetch_holds(pending_, line);
  if (path_.icache && !in_cache) pending_.cache = FlashLines::with_line(*pending_.cache, line);
  if (!hit) lea(kCycles, ptr[kCycles + int32_t(path_.wait_states)]);  // keeps the host's flags
  if (path_.prefetch) pending_.prefetched = line + 1;
}

// A version's data read from flash at a known address.
void BlockEmitter::charge_known_data_read(uint32_t line) {
  if (data_reads_buffered()) {
    if (FlashLines::holds(*pending_.cache, line) || prefetch_holds(pending_, line)) return;
    if (path_.icache) pending_.cache = FlashLines::with_line(*pending_.cache, line);
  }
  add(kCycles, int32_t(path_.wait_states));
}

// A version's load (load()): from SRAM, or from a flash line its buffers
// hold; anything else the block's own code loads.
void BlockEmitter::version_load(unsigned g, unsigned bytes, bool sign) {
  Xbyak::Label& elsewhere = in_general_code();
  Xbyak::Label other;
  test_in_sram(bytes);
  jnz(other, T_NEAR);
  load_into(host(g), rbx + rcx + at_.sram, bytes, sign);
  cold_.push_back([this, g, &elsewhere, other, bytes, sign, state = pending_, after = end_of_instruction()]() mutable {
    L(other);
    lea(eax, ptr[ecx + kSramBase]);
    test(eax, ~(kFlashSize - 1) | (bytes - 1));  // aligned and in flash
    jnz(elsewhere, T_NEAR);
    charge_data_read(state, &elsewhere);
    load_into(host(g), rbx + rax + at_.flash, bytes, sign);
    jmp(*after, T_NEAR);
  });
}

}  // namespace vb::host_code

#endif
