// Translated blocks: straight runs of Thumb instructions decoded once, with
// their operands extracted and their cycle costs summed, for the translated
// run (Translator.cpp) to execute without fetching or decoding again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Machine.h"

namespace vb {

// Flash and SRAM are tracked in pages of 64 bytes for writes into translated code.
constexpr unsigned kCodePageShift = 6;

// Whether new machines run translated blocks: yes, unless the environment
// variable VBOARD_NO_JIT is set (to run a whole test suite on the interpreter).
bool default_translation();

// One decoded instruction, or one of the pseudo-operations of Translator.cpp.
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

struct TranslatedBlock {
  uint32_t start = 0;
  // Bounds on the cycles of every instruction but the last: their own costs,
  // and how many flash reads (line entries, data reads) may each add the wait states.
  uint32_t prefix_cycles = 0;
  uint32_t prefix_flash_reads = 0;
  uint32_t prefix_worst = 0;  // both, at the wait states of the flash timing it was made for
  bool interpret = false;  // the first instruction is one the interpreter runs
  std::vector<TranslatedInsn> insns;
  // The blocks at its static exits (fall-through, taken), once looked up; only
  // blocks of the same memory, which are dropped together with this one.
  TranslatedBlock* next[2] = {};
};

// Blocks by start address: one slot per halfword of flash and of SRAM, and
// the slots in use, so that dropping costs what was translated.
class TranslationCache {
 public:
  TranslationCache() : flash_(kFlashSize / 2), sram_(kSramSize / 2) {}

  TranslatedBlock* find(uint32_t pc) {
    if (pc < kFlashSize) return flash_[pc >> 1].get();
    return sram_[(pc - kSramBase) >> 1].get();
  }
  TranslatedBlock& put(uint32_t pc, std::unique_ptr<TranslatedBlock> block) {
    const bool in_flash = pc < kFlashSize;
    const uint32_t slot = in_flash ? pc >> 1 : (pc - kSramBase) >> 1;
    (in_flash ? flash_used_ : sram_used_).push_back(slot);
    auto& held = (in_flash ? flash_ : sram_)[slot];
    held = std::move(block);
    return *held;
  }
  void clear_flash() { clear(flash_, flash_used_); }
  void clear_sram() { clear(sram_, sram_used_); }

 private:
  using Slots = std::vector<std::unique_ptr<TranslatedBlock>>;
  static void clear(Slots& slots, std::vector<uint32_t>& used) {
    for (uint32_t slot : used) slots[slot].reset();
    used.clear();
  }

  Slots flash_, sram_;
  std::vector<uint32_t> flash_used_, sram_used_;
};

}  // namespace vb
