// Host code of the flash read path's fetches and data reads (FlashLines,
// inline): the last line fetched and the prefetch buffer's line are known
// inside a block (PendingState), so a fetch costs a test of the line's cache
// flag at most.
#include "core/BlockEmitter.h"

#ifdef VB_HOST_CODE

#include <type_traits>

namespace vb::host_code {

// A LINE operation: the fetch of the flash line the next instruction enters.
// A version knows the first line's state and decides every fetch here, so
// the host's flags live on; the block's own code may be entered with the
// first line's fetch done.
HostFlags BlockEmitter::line_operation(const TranslatedInsn& x, HostFlags flags) {
  if (first_line_ && version_ && version_->fetched) {  // the line is the one last fetched
    first_line_ = false;
    pending_.line = FlashLines::line_of(x.pc);
    if (path_.prefetch) pending_.prefetched = *pending_.line + 1;
    return flags;
  }
  if (version_) {  // decided here: the host's flags live on
    first_line_ = false;
    enter_line(x.pc);
    return flags;
  }
  if (first_line_) {
    // The block may be entered with the line's fetch already done.
    cmp(dword[rbx + at_.fetch_line], FlashLines::line_of(x.pc));
    je(after_first_line_, T_NEAR);
    enter_line(x.pc);
    L(after_first_line_);  // either way: fetching a line leaves the next one prefetched
    first_line_ = false;
  } else {
    enter_line(x.pc);
  }
  return HostFlags::None;
}

// Puts `line` (ecx, or a constant with ecx free) in the cache. Uses edx.
template <class Line>
void BlockEmitter::insert_line(const Line& line) {
  mov(rdx, qword[rbx + at_.cache]);
  shr(rdx, 16 * (FlashLines::kCacheLines - 1));
  mov(byte[rbx + rdx + at_.resident], 0);
  mov(rdx, qword[rbx + at_.cache]);
  shl(rdx, 16);
  if constexpr (std::is_integral_v<Line>) {
    or_(rdx, int32_t(line));
    mov(byte[rbx + at_.resident + int32_t(line)], 1);
  } else {
    or_(rdx, line.cvt64());
    mov(byte[rbx + rcx + at_.resident], 1);
  }
  mov(qword[rbx + at_.cache], rdx);
}

// An instruction fetch from the line of `address`, not the line last
// fetched (FlashLines::fetch).
void BlockEmitter::enter_line(uint32_t address) {
  const uint32_t line = FlashLines::line_of(address);
  pending_.line = line;
  if (address >= kFlashSize) return;  // SRAM: the flash's buffers keep their lines
  if (pending_.cache) return enter_known_line(line);
  Xbyak::Label hit;
  if (path_.icache) {
    cmp(byte[rbx + at_.resident + int32_t(line)], 0);
    jne(hit, T_NEAR);
    insert_line(line);
  }
  if (!path_.prefetch) {
    add(kCycles, int32_t(path_.wait_states));
  } else if (!pending_.prefetched) {
    cmp(dword[rbx + at_.prefetched], line);
    je(hit, T_NEAR);
    add(kCycles, int32_t(path_.wait_states));
  } else if (*pending_.prefetched != line) {
    add(kCycles, int32_t(path_.wait_states));
  }
  L(hit);
  if (path_.prefetch) pending_.prefetched = line + 1;
}

// A data read from flash at the address in eax (FlashLines::read_data),
// with the pending state `state`. Keeps eax. A version reads a line its
// buffers hold for nothing; any other read would change the state it
// knows, so the block's own code makes it (`elsewhere`, in_general_code).
void BlockEmitter::charge_data_read(const PendingState& state, Xbyak::Label* elsewhere) {
  if (!timed_) return;
  Xbyak::Label held;
  if (state.cache && data_reads_buffered()) {
    mov(ecx, eax);
    shr(ecx, 3);
    for (unsigned i = 0; i < FlashLines::kCacheLines; ++i) {
      if (FlashLines::slot(*state.cache, i) == FlashLines::kLines) continue;
      cmp(ecx, FlashLines::slot(*state.cache, i));
      je(held, T_NEAR);
    }
    if (state.prefetched) cmp(ecx, *state.prefetched);
    else if (path_.prefetch) cmp(ecx, dword[rbx + at_.prefetched]);
    if (state.prefetched || path_.prefetch) je(held, T_NEAR);
    jmp(*elsewhere, T_NEAR);
    L(held);
    return;
  }
  if (data_reads_buffered()) {
    mov(ecx, eax);
    shr(ecx, 3);
    cmp(byte[rbx + rcx + at_.resident], 0);
    jne(held, T_NEAR);
    if (state.prefetched) cmp(ecx, *state.prefetched);
    else cmp(ecx, dword[rbx + at_.prefetched]);
    je(held, T_NEAR);
    if (path_.icache) insert_line(ecx);
  }
  add(kCycles, int32_t(path_.wait_states));
  L(held);
}

}  // namespace vb::host_code

#endif
