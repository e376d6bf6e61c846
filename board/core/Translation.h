// Translated blocks: straight runs of Thumb instructions decoded once, with
// their operands extracted and their cycle costs summed, for the translated
// run (Translator.cpp) to execute without fetching or decoding again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Decoder.h"
#include "core/Machine.h"

namespace vb {

// Flash and SRAM are tracked in pages of 64 bytes for writes into translated code.
constexpr unsigned kCodePageShift = 6;

// Whether new machines run translated blocks: yes, unless the environment
// variable VBOARD_NO_JIT is set (to run a whole test suite on the interpreter).
bool default_translation();

// Whether translated blocks become host code (HostCodeRun.cpp): where the
// host is x86-64, unless VBOARD_JIT=threaded asks for the portable threaded run.
bool native_code_available();
bool default_native_code();
// The length of the polling loop a block begins with (SteadyLoops.cpp), or 0.
struct TranslatedBlock;
unsigned steady_loop_of(const TranslatedBlock& block);
// The size of every region of host code that VBOARD_JIT_REGION_KB asks for
// (KiB; at least the room of the largest block), or 0 for the standard sizes.
size_t code_region_bytes();

// Operations beyond the interpreter's: enter a flash line, fall out of the
// block, and a BL that the block follows.
constexpr uint8_t kOpLine = uint8_t(Op::kCount), kOpEnd = kOpLine + 1, kOpCall = kOpEnd + 1;

// BEQ to BLE, which follow one another in the operation table.
constexpr bool is_conditional_branch(uint8_t op) { return op >= uint8_t(Op::BEQ) && op <= uint8_t(Op::BLE); }

// One decoded instruction, or one of the pseudo-operations above.
struct TranslatedInsn {
  const void* label = nullptr;  // where the translated run executes it
  uint8_t op;
  uint8_t a = 0, b = 0, c = 0;  // register fields
  uint8_t index = 0;            // instructions of the block before this one
  uint8_t unused = 0;
  uint16_t cost_before = 0;     // cycles of those instructions (zero wait states)
  uint32_t pc = 0;              // address of this instruction
  uint32_t imm = 0;             // immediate, address or target, precomputed
};

// What a flash block's host code under flash timing depends on of the read
// path's state at its entry: the cache's lines, and whether the block's first
// line is the one last fetched or else in the prefetch buffer.
struct FlashEntry {
  uint64_t cache = 0;       // FlashLines::cache_lines()
  bool fetched = false;     // the last instruction came from the first line
  bool prefetched = false;  // if not: the prefetch buffer holds that line
  bool operator==(const FlashEntry&) const = default;
};

// Host code of a block made for one FlashEntry: it charges every line and
// literal it knows of at translation, and keeps the state in memory as it
// was at its entry until it leaves. `next` is where its entry test sends
// other states.
struct FlashVersion {
  FlashEntry entry;
  const uint8_t* code = nullptr;  // for a state known to be `entry`, past its test
  const uint8_t** next = nullptr;
};

struct TranslatedBlock {
  uint32_t start = 0;
  // Bounds on the cycles of every instruction but the last: their own costs,
  // and how many flash reads (line entries, data reads) may each add the wait states.
  uint32_t prefix_cycles = 0;
  uint32_t prefix_flash_reads = 0;
  uint32_t prefix_worst = 0;  // both, at the wait states of the flash timing it was made for
  bool interpret = false;  // the first instruction is one the interpreter runs
  // Host code: the instructions of a polling loop the block begins with
  // (steady_loop_of), whose host code leaves after each round so that the
  // run can count the rounds up to the deadline; 0 if it has none.
  uint8_t steady_loop = 0;
  uint8_t unsteady_rounds = 0;  // rounds found changing; a few, and it is no longer checked
  const uint8_t* code = nullptr;  // its host code, when translated to it
  // Flash blocks under flash timing: `code` tries each version in turn
  // (first through `first_version`), then the block's own code (`general`),
  // which reads the state from memory; entered so kHotEntries times, that
  // asks the run loop for a version for the state then, up to
  // kMaxFlashVersions. It loops on itself without counting.
  static constexpr unsigned kMaxFlashVersions = 4, kHotEntries = 64;
  const uint8_t* general = nullptr;
  std::vector<const uint8_t*> general_insns;  // where `general` begins each of insns
  const uint8_t** first_version = nullptr;
  uint32_t hot_count = kHotEntries;
  const uint8_t* general_body = nullptr;  // past the count of entries
  std::vector<FlashVersion> versions;
  std::vector<TranslatedInsn> insns;
  // The blocks at its static exits (fall-through, taken), once looked up; only
  // blocks of the same memory, which are dropped together with this one.
  TranslatedBlock* next[2] = {};
};

class Core;

// Executable memory for the host code of one memory's blocks, which are
// dropped together: a region mapped once, filled from its start, emptied
// whole. Each region begins with the entry and exit code of its blocks.
class CodeRegion {
 public:
  explicit CodeRegion(size_t size) : size_(size) {}
  ~CodeRegion();
  CodeRegion(const CodeRegion&) = delete;
  CodeRegion& operator=(const CodeRegion&) = delete;

  // Maps the region and writes its entry and exit code, once; false if the
  // host refuses executable memory.
  bool ready(const Core& core);
  uint8_t* free_space() { return base_ + used_; }
  size_t free_bytes() const { return size_ - used_; }
  void take(size_t bytes) { used_ = (used_ + bytes + 15) & ~size_t(15); }
  void empty() {
    used_ = entry_bytes_;
    ++generation_;
  }
  // Runs host code at `code` for `core`; what it returns says how it left.
  uintptr_t enter(Core& core, const uint8_t* code) const { return enter_(&core, code); }
  const uint8_t* exit_code() const { return exit_; }
  uint64_t generation() const { return generation_; }
  const uint64_t* generation_counter() const { return &generation_; }

 private:
  uint8_t* base_ = nullptr;
  size_t size_, used_ = 0, entry_bytes_ = 0;
  uintptr_t (*enter_)(Core*, const uint8_t*) = nullptr;
  const uint8_t* exit_ = nullptr;
  uint64_t generation_ = 0;  // how often it was emptied
  friend class CodeRegionSetup;
};

// Blocks by start address: one slot per halfword of flash and of SRAM, and
// the slots in use, so that dropping costs what was translated.
class TranslationCache {
 public:
  // `region_bytes`: the size of each region of host code, 0 for the standard 16 MiB
  // (flash) and 8 MiB (SRAM).
  explicit TranslationCache(size_t region_bytes = 0)
      : flash_code(region_bytes ? region_bytes : 16u << 20),
        sram_code(region_bytes ? region_bytes : 8u << 20),
        flash_(kFlashSize / 2),
        sram_(kSramSize / 2) {}

  // Host code of flash blocks and of SRAM blocks (a region that fills up is
  // emptied with its memory's translations).
  CodeRegion flash_code, sram_code;

  TranslatedBlock* find(uint32_t pc) {
    if (pc < kFlashSize) return flash_[pc >> 1].get();
    return sram_[(pc - kSramBase) >> 1].get();
  }
  TranslatedBlock& put(uint32_t pc, std::unique_ptr<TranslatedBlock> block) {
    const bool in_flash = pc < kFlashSize;
    const uint32_t slot = in_flash ? pc >> 1 : (pc - kSramBase) >> 1;
    (in_flash ? flash_used_ : sram_used_).push_back(slot);
    code_[in_flash ? slot : kFlashSize / 2 + slot] = block->code;
    auto& held = (in_flash ? flash_ : sram_)[slot];
    held = std::move(block);
    return *held;
  }
  // Host code by start address, halfword by halfword: flash, then SRAM; null
  // where there is none. Host code looks up computed branch targets here.
  const uint8_t* const* code_by_address() const { return code_.data(); }
  void clear_flash() {
    for (uint32_t slot : flash_used_) code_[slot] = nullptr;
    clear(flash_, flash_used_);
    flash_code.empty();
  }
  void clear_sram() {
    for (uint32_t slot : sram_used_) code_[kFlashSize / 2 + slot] = nullptr;
    clear(sram_, sram_used_);
    sram_code.empty();
  }

 private:
  using Slots = std::vector<std::unique_ptr<TranslatedBlock>>;
  static void clear(Slots& slots, std::vector<uint32_t>& used) {
    for (uint32_t slot : used) slots[slot].reset();
    used.clear();
  }

  Slots flash_, sram_;
  std::vector<uint32_t> flash_used_, sram_used_;
  std::vector<const uint8_t*> code_ = std::vector<const uint8_t*>((kFlashSize + kSramSize) / 2);
};

}  // namespace vb
