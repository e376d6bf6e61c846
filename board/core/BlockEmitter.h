// The code generator of host code: a block of Translator.cpp emitted once as
// straight-line host code with no dispatch between its instructions. Its
// pieces, one file each: the block's layout and entry points (EmitBlock.cpp),
// the operations (EmitOperations.cpp), loads and stores (EmitMemory.cpp),
// flags (EmitFlags.cpp), exits (EmitExits.cpp), the flash read path's fetches
// (EmitFlashFetch.cpp) and what versions of flash blocks do otherwise
// (EmitFlashVersions.cpp).
//
// The same rules as the threaded run keep it exact to the cycle:
//  - a block is entered only if the worst case of all its instructions but the
//    last ends before the deadline (the entry test reads the deadline, so a
//    stop asked for from another thread is seen at the next block);
//  - a store into translated code, an unaligned access, an exception return
//    or an interworking change leaves the block before the instruction, which
//    the interpreter then executes; an access only the bus makes (a
//    peripheral, the SCS) is made with the core's state in memory, and the
//    block goes on only if the rest of it still fits before the deadline;
//  - cycles, PC and the retired count are written at every exit;
//  - with flash timing, the flash read path sees the same fetches and data
//    reads in the same order.
//
// Flags stay in the core's lazy form, stored only where a later instruction
// or an exit may read them; a conditional branch right after the instruction
// that set them tests the host's flags.
#pragma once

#include "core/HostCode.h"

#ifdef VB_HOST_CODE

#include <functional>
#include <memory>
#include <optional>

namespace vb::host_code {

// Flags in the masks of the liveness pass (N and Z go together).
constexpr uint8_t kNZ = op_flags::NZ, kC = op_flags::C, kV = op_flags::V, kAllFlags = kNZ | kC | kV;

// Which host flags the last emitted instruction left that mean something to
// a conditional branch: those of a subtraction, an addition, a shift (N, Z
// and C) or a logical operation (N and Z).
enum class HostFlags { None, Sub, Add, Shift, Logic };

struct FlagUse {
  uint8_t sets = 0, reads = 0;
  bool may_leave = true;  // may exit the block before or after it runs
};
FlagUse flag_use(const TranslatedInsn& x);
bool may_write(const TranslatedInsn& x, unsigned g);

// N and Z that memory does not hold yet: those of a guest's low register, of
// a constant, or of a CMP's difference.
struct PendingNz {
  enum Kind : uint8_t { Register, Constant, Difference } kind;
  uint32_t value;            // the guest's low register (a Difference's first), or the constant
  uint32_t subtrahend = 0;   // a Difference's: a low register, or an immediate
  bool immediate = false;
};

// What the block's code has changed so far that memory does not hold yet, as
// the emitter knows it at an instruction; each exit stores it (store_pending):
// the last line fetched and the prefetch buffer's line, where the code
// changed them; a version's cache lines (memory keeps those of its entry,
// stored_cache_, until it leaves); N and Z (store_nz).
struct PendingState {
  std::optional<uint32_t> line, prefetched;
  std::optional<uint64_t> cache;
  std::optional<PendingNz> nz;
};

class BlockEmitter : public Xbyak::CodeGenerator {
 public:
  // `version`: the state at entry to make a version for; else the block's
  // own code, with versions to come if `versioned`.
  BlockEmitter(const Core& core, const TranslatedBlock& block, CodeRegion& region, bool versioned,
               const FlashEntry* version);
  EmittedBlock emit();

 private:
  using Reg32 = Xbyak::Reg32;

  // --- The block (EmitBlock.cpp) ---
  HostFlags instruction(const TranslatedInsn& x, HostFlags flags);
  std::shared_ptr<Xbyak::Label> end_of_instruction();

  // --- Guest registers and operations (EmitOperations.cpp) ---
  static bool in_host(unsigned g) { return g < 8 || g == 13; }
  Reg32 host(unsigned g) const { return host_register(g); }
  Xbyak::Address in_core(unsigned g) { return dword[rbx + at_.r + 4 * int(g)]; }
  void read(const Reg32& to, unsigned g, uint32_t pc);
  void write(unsigned g, const Reg32& from);
  HostFlags operation(const TranslatedInsn& x, HostFlags flags);
  std::optional<HostFlags> shift_add_subtract(const TranslatedInsn& x);
  std::optional<HostFlags> data_processing(const TranslatedInsn& x);
  std::optional<HostFlags> high_register(const TranslatedInsn& x);
  std::optional<HostFlags> load_store(const TranslatedInsn& x);
  std::optional<HostFlags> address_or_stack(const TranslatedInsn& x);
  std::optional<HostFlags> extend_reverse(const TranslatedInsn& x);
  std::optional<HostFlags> multiple(const TranslatedInsn& x);
  HostFlags branch(const TranslatedInsn& x, HostFlags flags);
  Reg32 target(unsigned d, unsigned first, int other = -1);
  HostFlags result(unsigned d, const Reg32& computed, HostFlags flags);
  void bl_second_fetch(const TranslatedInsn& x);

  // --- Loads and stores (EmitMemory.cpp) ---
  // Where ecx is set to an address less kSramBase (an offset into SRAM if it is
  // in SRAM), for load() and store().
  void sram_offset(const Reg32& base, uint32_t displacement) { lea(ecx, ptr[base + int32_t(displacement - kSramBase)]); }
  void sram_offset(const Reg32& base, const Reg32& index) { lea(ecx, ptr[base + index - int32_t(kSramBase)]); }
  // Whether ecx (from sram_offset) is an aligned access of `bytes` within SRAM: one test.
  void test_in_sram(unsigned bytes) { test(ecx, ~(kSramSize - 1) | (bytes - 1)); }
  void load_into(const Reg32& to, const Xbyak::RegExp& at, unsigned bytes, bool sign);
  void load(const TranslatedInsn& x, unsigned g, unsigned bytes, bool sign);
  void store(const TranslatedInsn& x, unsigned g, unsigned bytes);
  template <class Call>
  void through_bus(const TranslatedInsn& x, const PendingState& state, Call call);
  void leave_after_bus_access(const TranslatedInsn& x, const PendingState& state, Xbyak::Label& after);
  void sram_words_to_store(const TranslatedInsn& x, unsigned words);
  template <class TestPages>
  void if_sram_code(Xbyak::Label& leave, TestPages test_pages);
  void store_list(uint32_t list);
  void words_to_load(const TranslatedInsn& x, unsigned words, bool sram_only);
  void load_list(uint32_t list);

  // --- Flags (EmitFlags.cpp) ---
  void find_live_flags();
  uint8_t live() const { return live_after_[index_]; }
  void store_nz(const Reg32& result);
  void store_pending_nz(const std::optional<PendingNz>& nz);
  bool writes_nz_source(const TranslatedInsn& x) const;
  template <class Subtrahend>
  HostFlags compare(unsigned a, const Subtrahend& b);
  bool loops_wanting_nz() const;
  void flush_nz();
  HostFlags after_add(const Reg32& result);
  HostFlags after_sub(const Reg32& result);
  HostFlags after_logic(const Reg32& result);
  HostFlags after_shift(const Reg32& result);
  void jump_if(Op op, HostFlags flags, Xbyak::Label& taken);

  // --- Exits (EmitExits.cpp) ---
  void store_pending(const PendingState& state);
  void count(const TranslatedInsn& x, uint32_t cost, unsigned retired);
  void exit_to(const TranslatedInsn& x, uint32_t target, uint32_t cost, unsigned retired = 1);
  bool loop_past_entry(const TranslatedInsn& x, uint32_t cost, unsigned retired);
  void exit_computed(const TranslatedInsn& x, uint32_t cost);
  Xbyak::Label& leave_before(const TranslatedInsn& x);

  // --- Flash read path (EmitFlashFetch.cpp) ---
  HostFlags line_operation(const TranslatedInsn& x, HostFlags flags);
  template <class Line>
  void insert_line(const Line& line);
  void enter_line(uint32_t address);
  bool data_reads_buffered() const { return path_.literals && (path_.icache || path_.prefetch); }
  void charge_data_read(const PendingState& state, Xbyak::Label* elsewhere);

  // --- Versions of flash blocks (EmitFlashVersions.cpp) ---
  void test_entry(Xbyak::Label& other);
  FlashEntry entry_state(const PendingState& state) const;
  bool prefetch_holds(const PendingState& state, uint32_t line) const;
  void store_cache(uint64_t from, uint64_t to);
  void enter_known_line(uint32_t line);
  void charge_known_data_read(uint32_t line);
  void version_load(unsigned g, unsigned bytes, bool sign);
  Xbyak::Label& in_general_code();

  const TranslatedBlock& block_;
  const Layout at_;
  const FlashReadPath path_;
  const bool timed_;
  const uint8_t* const exit_;
  const uint8_t* const* const code_by_address_;
  const uint64_t* const region_generation_;  // changes when the region is emptied
  const uint64_t generation_;
  const bool in_flash_;
  const bool versioned_;
  const uint8_t* const general_;  // a version's block's own code
  const std::vector<const uint8_t*>& general_insns_;
  std::vector<const uint8_t*> starts_;  // of each operation, in a versioned block's own code
  std::optional<FlashEntry> version_;
  uint64_t stored_cache_ = 0;
  std::vector<uint8_t> live_after_;
  uint8_t live_at_start_ = kAllFlags;
  size_t index_ = 0;
  bool first_line_ = true;
  PendingState pending_;
  Xbyak::Label entry_, body_, after_first_line_;
  std::shared_ptr<Xbyak::Label> after_;  // the end of the instruction being emitted
  std::shared_ptr<Xbyak::Label> deopt_, to_general_;
  std::vector<std::function<void()>> cold_;  // code placed after the block's straight line
};

}  // namespace vb::host_code

#endif
