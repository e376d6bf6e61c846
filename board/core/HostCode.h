// Host code for translated blocks (x86-64, xbyak): what the code generator
// (Emit*.cpp) and the run-time side (HostCode*.cpp) agree on. Guest r0-r7
// live in r8d-r15d and SP in ebp while host code runs, rbx holds the core, rdi
// and rsi the cycle and retired counts; a block hands control back to
// execute_native with one of the exits below in rax. Without a generator for
// the host (VB_HOST_CODE undefined), translated blocks run threaded.
#pragma once

#include "core/Core.h"
#include "core/Translation.h"

#if defined(__x86_64__) && defined(VB_NATIVE_CODE)
#define VB_HOST_CODE 1

#include <cstddef>
#include <cstdint>
#include <vector>
#include <xbyak/xbyak.h>

namespace vb::host_code {

// How a block's host code hands control back to execute_native, besides the
// address of a link to fill (a static exit whose target had no code yet).
// kExitRepeat: a polling loop's block (TranslatedBlock::steady_loop) went round once.
// kExitNewVersion: no version of the block at pc is made for the read path's state.
// A link's address with kFromVersion set comes from a version, which knows
// the state it leaves with, so that the link can go to the target's version for it.
enum : uintptr_t {
  kExitComputed = 0, kExitInterpretOne = 1, kExitNotEntered = 2, kExitToRunLoop = 3, kExitRepeat = 4,
  kExitNewVersion = 5
};
constexpr uintptr_t kFromVersion = 1;

// Room a block may need, at most: kMaxBlockInsns instructions of the largest kind.
constexpr size_t kMaxBlockBytes = 64 * 1024;

// Guest registers held in host registers while host code runs: r0-r7 in
// r8d-r15d, SP in ebp; and the core's cycle and retired counts.
constexpr unsigned kHostHeld[] = {0, 1, 2, 3, 4, 5, 6, 7, 13};
inline Xbyak::Reg32 host_register(unsigned g) { return g == 13 ? Xbyak::util::ebp : Xbyak::Reg32(8 + int(g)); }
inline const Xbyak::Reg64 kCycles = Xbyak::util::rdi, kRetired = Xbyak::util::rsi;

// Offsets of the core's fields from rbx.
struct Layout {
  explicit Layout(const Core& c) {
    auto at = [&](const void* field) {
      return int32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&c));
    };
    r = at(&c.r), pc = at(&c.pc), n = at(&c.n_src), z = at(&c.z_src), c_flag = at(&c.c_flag);
    v = at(&c.v_flag), cycles = at(&c.cycles), instret = at(&c.instret), deadline = at(&c.deadline);
    ipsr = at(&c.ipsr), fetch_line = at(&c.fetch_line), sram = at(c.sram), flash = at(c.flash);
    sram_pages = at(c.sram_code_pages), sram_code = at(&c.sram_code_marked), cache = at(c.flash_lines.cache_lines());
    resident = at(c.flash_lines.resident_lines()), prefetched = at(c.flash_lines.prefetched_line());
  }
  int32_t r, pc, n, z, c_flag, v, cycles, instret, deadline, ipsr, fetch_line, sram, flash, sram_pages,
      sram_code, cache, resident, prefetched;
};

// What emitting a block made: where to enter it and, for flash blocks
// under flash timing, the slot that sends a state on to the next version.
struct EmittedBlock {
  const uint8_t* entry;             // the first version's test, or the block's code
  const uint8_t* code;              // past the test; the block's own code from the versions
  const uint8_t* body;              // the block's own code, not counting entries
  const uint8_t** next = nullptr;   // a version's slot for other states, the block's first
  std::vector<const uint8_t*> insns;  // where the block's own code begins each operation
};

// Emits host code for `block` into `region`, which takes its bytes: for the
// read path's state `version` at entry, or else the block's own code, with
// versions to come if `versioned`.
EmittedBlock emit_block(const Core& core, const TranslatedBlock& block, CodeRegion& region, bool versioned,
                        const FlashEntry* version = nullptr);

}  // namespace vb::host_code

#endif
