// The run on host code (Core::execute_native): from block to block through
// their links until the deadline, with the interpreter for what host code
// leaves to it, the run loop for what it must see, and the counting of
// polling loops' rounds (SteadyLoops.cpp).
#include "core/HostCode.h"

#ifdef VB_HOST_CODE

#include <cstdlib>
#include <cstring>

namespace vb {

using namespace host_code;

bool native_code_available() { return true; }

bool default_native_code() {
  const char* backend = std::getenv("VBOARD_JIT");
  return !(backend && std::strcmp(backend, "threaded") == 0);
}

bool Core::host_code_ready() {
  if (!translations) translations = std::make_unique<TranslationCache>(code_region_bytes_);
  if (translations->flash_code.ready(*this) && translations->sram_code.ready(*this)) return true;
  native = false;
  drop_translations();  // blocks with host code are not blocks for the threaded run
  return false;
}

// Breakpoints: blocks end before them, so host code reaches one only by
// leaving a block, and each way back here stops short of it (the run loop
// has checked the first instruction, which runs even when resuming from one).
template <bool kFlashTimed>
void Core::execute_native() {
  // The interpreter to the deadline, stopping short of a breakpoint.
  auto interpret = [this] { breakpoint_count ? execute_block<true, kFlashTimed>() : execute_block<false, kFlashTimed>(); };
  if (!host_code_ready()) return breakpoint_count ? interpret() : execute_translated<kFlashTimed>();
  // A run stopped by its deadline inside a block goes on where no block
  // begins; rather than host code for every such place, the interpreter
  // takes it to the next block or branch (whose target begins blocks), a
  // block's length at most.
  if (stopped_inside_block && !breakpoint_count) {
    for (unsigned steps = 0; steps < 64 && thumb && !translations->find(pc); ++steps) {
      const uint32_t before = pc;
      execute_block<false, kFlashTimed, true>();
      if (cycles >= deadline) return;
      if (pc - before > 4) break;
    }
  }
  stopped_inside_block = false;
  for (bool first = true;; first = false) {
    if (breakpoint_count && !first && breakpoint_at(pc)) return;
    TranslatedBlock* block = nullptr;
    if (thumb && (pc < kFlashSize || memmap::in_sram(pc))) block = &native_block_at(pc);
    if (!block || block->interpret) {
      execute_block<false, kFlashTimed, true>();
      if (cycles >= deadline) return;
      continue;
    }
    CodeRegion& region = pc < kFlashSize ? translations->flash_code : translations->sram_code;
    for (const uint8_t* code = block->code;;) {
      const uintptr_t exit = region.enter(*this, code);
      if (exit == kExitNotEntered) {
        TranslatedBlock* at = translations->find(pc);
        if (at && cycles < deadline) skip_steady_rounds<kFlashTimed>(*at);
        if (cycles < deadline) interpret();
        stopped_inside_block = true;
        return;
      }
      if (exit == kExitRepeat) {
        if (cycles >= deadline) return;
        TranslatedBlock& loop = native_block_at(pc);
        if (!skip_steady_rounds<kFlashTimed>(loop)) {  // no longer checked: straight back in
          code = loop.code;
          continue;
        }
        if (cycles >= deadline) return;
        break;
      }
      if (exit == kExitToRunLoop) return;
      if (exit == kExitInterpretOne) {
        execute_block<false, kFlashTimed, true>();
        if (cycles >= deadline) return;
        break;
      }
      const uint64_t generation = region.generation();
      if (exit == kExitNewVersion) {  // the state in memory is the block's at pc; its entry tests the deadline
        TranslatedBlock& hot = native_block_at(pc);
        code = new_flash_version(hot);
        if (region.generation() != generation) break;
        if (!code) code = hot.general_body;
        continue;
      }
      if (cycles >= deadline) return;
      if (exit == kExitComputed) break;
      // A static exit within the region: link it to the target's code, a
      // version's to the target's version for the state it leaves with.
      block = &native_block_at(pc);
      if (block->interpret || region.generation() != generation) break;
      code = exit & kFromVersion && block->general ? flash_version(*block) : nullptr;
      if (!code) code = block->code;
      *reinterpret_cast<const uint8_t**>(exit & ~kFromVersion) = code;
    }
  }
}

template void Core::execute_native<false>();
template void Core::execute_native<true>();

}  // namespace vb

#else  // no host code generator here: translated blocks run threaded

namespace vb {

bool native_code_available() { return false; }
bool default_native_code() { return false; }
bool Core::host_code_ready() { return false; }
template <bool kFlashTimed>
void Core::execute_native() {
  execute_translated<kFlashTimed>();
}
template void Core::execute_native<false>();
template void Core::execute_native<true>();

}  // namespace vb

#endif
