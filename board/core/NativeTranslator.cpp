// Host code for translated blocks (x86-64): each block of Translator.cpp is
// emitted once as straight-line host code with no dispatch between its
// instructions, then run and chained to the blocks at its static exits.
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
// Guest r0-r7 live in r8d-r15d and SP in ebp while a block runs; rbx holds the
// core. Flags stay in the core's lazy form, stored only where a later
// instruction or an exit may read them; a conditional branch right after the
// instruction that set them tests the host's flags.
#include "core/Core.h"
#include "core/Translation.h"

#if defined(__x86_64__) && defined(VB_NATIVE_CODE)

#include <sys/mman.h>

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>
#include <xbyak/xbyak.h>

namespace vb {

namespace {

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

static_assert(std::has_single_bit(kFlashSize) && std::has_single_bit(kSramSize) && kSramBase % kSramSize == 0,
              "an access tests alignment and memory with one mask");

// Room a block may need, at most: kMaxBlockInsns instructions of the largest kind.
constexpr size_t kMaxBlockBytes = 64 * 1024;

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

// Whether an operation may leave the block, before or after it runs: a
// branch, a memory access (the bus, a fault, a store into translated code),
// or one left to the interpreter.
bool may_leave(const OpFacts& facts) {
  return facts.ends_block || facts.memory != op_memory::none || facts.runs != op_runs::host;
}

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

// Guest registers held in host registers while host code runs: r0-r7 in
// r8d-r15d, SP in ebp; and the core's cycle and retired counts.
constexpr unsigned kHostHeld[] = {0, 1, 2, 3, 4, 5, 6, 7, 13};
Xbyak::Reg32 host_register(unsigned g) { return g == 13 ? Xbyak::util::ebp : Xbyak::Reg32(8 + int(g)); }
const Xbyak::Reg64 kCycles = Xbyak::util::rdi, kRetired = Xbyak::util::rsi;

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

class BlockEmitter : public Xbyak::CodeGenerator {
 public:
  // `version`: the state at entry to make a version for; else the block's
  // own code, with versions to come if `versioned`.
  BlockEmitter(const Core& core, const TranslatedBlock& block, CodeRegion& region, bool versioned,
               const FlashEntry* version = nullptr)
      : Xbyak::CodeGenerator(region.free_bytes(), region.free_space()),
        block_(block),
        at_(core),
        path_(core.flash_lines.path()),
        timed_(core.flash_timed),
        exit_(region.exit_code()),
        code_by_address_(core.translations->code_by_address()),
        region_generation_(region.generation_counter()),
        generation_(region.generation()),
        in_flash_(block.start < kFlashSize),
        versioned_(versioned),
        general_(block.general),
        general_insns_(block.general_insns) {
    if (version) {
      version_ = *version;
      stored_cache_ = version->cache;
      fetch_.cache = version->cache;
    }
  }

  EmittedBlock emit() {
    find_live_flags();
    Xbyak::Label not_entered, other_state, start, next, counted, hot;
    L(start);
    if (version_) test_entry(other_state);
    else if (versioned_) jmp(qword[rip + next]);
    if (versioned_) {  // entered from the versions often enough, the block's own code asks for one
      L(counted);
      mov(rax, reinterpret_cast<uintptr_t>(&block_.hot_count));  // not next to code: a store there stalls the host
      sub(dword[rax], 1);
      jz(hot, T_NEAR);
    }
    L(entry_);
    lea(rax, ptr[kCycles + int32_t(block_.prefix_worst)]);
    cmp(rax, qword[rbx + at_.deadline]);
    jae(not_entered, T_NEAR);
    L(body_);
    HostFlags flags = HostFlags::None;
    for (index_ = 0; index_ < block_.insns.size(); ++index_) flags = instruction(block_.insns[index_], flags);
    L(not_entered);
    mov(dword[rbx + at_.pc], block_.start);
    mov(eax, uint32_t(kExitNotEntered));
    jmp(exit_, T_NEAR);
    if (version_) {
      L(other_state);
      jmp(qword[rip + next]);
    } else if (versioned_) {
      L(hot);
      mov(dword[rbx + at_.pc], block_.start);
      mov(eax, uint32_t(kExitNewVersion));
      jmp(exit_, T_NEAR);
    }
    for (size_t i = 0; i < cold_.size(); ++i) {  // a stub may add stubs of its own
      const auto stub = cold_[i];
      stub();
    }
    EmittedBlock emitted{start.getAddress(), (versioned_ ? counted : entry_).getAddress(), entry_.getAddress(),
                         nullptr, std::move(starts_)};
    if (version_ || versioned_) {
      align(8);
      L(next);
      if (version_) dq(reinterpret_cast<uintptr_t>(general_));
      else putL(counted);
      emitted.next = reinterpret_cast<const uint8_t**>(const_cast<uint8_t*>(next.getAddress()));
    }
    return emitted;
  }

 private:
  using Reg32 = Xbyak::Reg32;

  // --- Guest registers ---
  static bool in_host(unsigned g) { return g < 8 || g == 13; }
  Reg32 host(unsigned g) const { return host_register(g); }
  Xbyak::Address in_core(unsigned g) { return dword[rbx + at_.r + 4 * int(g)]; }
  // A high register operand; PC reads as the instruction's address + 4.
  void read(const Reg32& to, unsigned g, uint32_t pc) {
    if (g == 15) mov(to, pc + 4);
    else if (in_host(g)) mov(to, host(g));
    else mov(to, in_core(g));
  }
  void write(unsigned g, const Reg32& from) {
    if (in_host(g)) mov(host(g), from);
    else mov(in_core(g), from);
  }

  // Which flags are read after each instruction before being set again. Every
  // exit, and every instruction that may leave the block, reads them all.
  void find_live_flags() {
    live_after_.assign(block_.insns.size(), kAllFlags);
    uint8_t live = kAllFlags;
    for (size_t i = block_.insns.size(); i-- > 0;) {
      live_after_[i] = live;
      const FlagUse use = flag_use(block_.insns[i]);
      live = use.may_leave ? kAllFlags : uint8_t((live & ~use.sets) | use.reads);
    }
    live_at_start_ = live;
  }
  uint8_t live() const { return live_after_[index_]; }

  // --- Exits ---
  void count(const TranslatedInsn& x, uint32_t cost, unsigned retired) {
    if (uint32_t c = x.cost_before + cost) add(kCycles, int32_t(c));
    if (uint32_t n = x.index + retired) add(kRetired, int32_t(n));
  }
  // Leaves for `target`; within the block's memory through a link that
  // execute_native fills with the target's code once it has some.
  void exit_to(const TranslatedInsn& x, uint32_t target, uint32_t cost, unsigned retired = 1) {
    if (target == block_.start && !block_.steady_loop && loop_without_fetch_state(x, cost, retired)) return;
    store_fetch_state(fetch_);
    count(x, cost, retired);
    if ((target < kFlashSize) != in_flash_ || !(target < kFlashSize || memmap::in_sram(target))) {
      mov(dword[rbx + at_.pc], target);
      mov(eax, uint32_t(kExitComputed));
      jmp(exit_, T_NEAR);
      return;
    }
    // A loop on itself (a version's only if it comes round to its own state);
    // a polling loop goes round by the run.
    if (target == block_.start && (!version_ || entry_state(fetch_) == *version_)) {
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
  bool loop_without_fetch_state(const TranslatedInsn& x, uint32_t cost, unsigned retired) {
    if (version_ ? !(entry_state(fetch_) == *version_) : first_line_) return false;
    auto not_entered = std::make_shared<Xbyak::Label>();
    const FetchState state = fetch_;
    if (live_at_start_ & kNZ) flush_nz();  // the block begins with N and Z in memory
    count(x, cost, retired);
    lea(rax, ptr[kCycles + int32_t(block_.prefix_worst)]);
    cmp(rax, qword[rbx + at_.deadline]);
    jae(*not_entered, T_NEAR);
    if (!version_ && fetch_.line != FlashLines::line_of(block_.start)) enter_line(block_.start);
    jmp(version_ ? body_ : after_first_line_, T_NEAR);
    fetch_ = state;
    cold_.push_back([this, not_entered, state] {
      L(*not_entered);
      store_fetch_state(state);
      mov(dword[rbx + at_.pc], block_.start);
      mov(eax, uint32_t(kExitNotEntered));
      jmp(exit_, T_NEAR);
    });
    return true;
  }
  // Leaves for the address in edx, bit 0 cleared: straight to its host code
  // if it has some.
  void exit_computed(const TranslatedInsn& x, uint32_t cost) {
    Xbyak::Label in_sram, no_code;
    and_(edx, ~1u);
    mov(dword[rbx + at_.pc], edx);
    store_fetch_state(fetch_);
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
  Xbyak::Label& leave_before(const TranslatedInsn& x) {
    if (!deopt_) {
      deopt_ = std::make_shared<Xbyak::Label>();
      cold_.push_back([this, x, label = deopt_, state = fetch_] {
        L(*label);
        store_fetch_state(state);
        count(x, 0, 0);
        mov(dword[rbx + at_.pc], x.pc);
        mov(eax, uint32_t(kExitInterpretOne));
        jmp(exit_, T_NEAR);
      });
    }
    return *deopt_;
  }

  // A version goes on in the block's own code from this instruction, its state stored: a label to jump to.
  Xbyak::Label& in_general_code() {
    if (!to_general_) {
      to_general_ = std::make_shared<Xbyak::Label>();
      cold_.push_back([this, label = to_general_, state = fetch_, insn = index_] {
        L(*label);
        store_fetch_state(state);
        jmp(general_insns_[insn], T_NEAR);
      });
    }
    return *to_general_;
  }

  // --- Flash read path (FlashLines, inline) ---
  // The last line fetched and the prefetch buffer's line as the block's code
  // has left them so far, when it changed them: known here, stored at exits.
  // A version also knows the cache's lines; memory keeps those of its entry
  // (stored_cache_) until it leaves.
  // It also holds N and Z when a register holds them (store_nz).
  struct PendingNz {
    enum Kind : uint8_t { Register, Constant, Difference } kind;
    uint32_t value;            // the guest's low register (a Difference's first), or the constant
    uint32_t subtrahend = 0;   // a Difference's: a low register, or an immediate
    bool immediate = false;
  };
  struct FetchState {
    std::optional<uint32_t> line, prefetched;
    std::optional<uint64_t> cache;
    std::optional<PendingNz> nz;
  };
  void store_fetch_state(const FetchState& state) {
    store_pending_nz(state.nz);
    if (state.line) mov(dword[rbx + at_.fetch_line], *state.line);
    if (state.prefetched) mov(dword[rbx + at_.prefetched], *state.prefetched);
    if (state.cache) store_cache(stored_cache_, *state.cache);
  }
  // Turns the cache's lines in memory from `from` into `to`, flags and all. Uses rcx.
  void store_cache(uint64_t from, uint64_t to) {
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
  FlashEntry entry_state(const FetchState& state) const {
    const uint32_t first = FlashLines::line_of(block_.start);
    return {*state.cache, state.line == first, prefetch_holds(state, first)};
  }
  // Whether the prefetch buffer holds `line` in a version's state `state`.
  bool prefetch_holds(const FetchState& state, uint32_t line) const {
    if (!path_.prefetch) return false;
    if (state.prefetched) return *state.prefetched == line;
    return version_->prefetched;  // only the first line is fetched before the buffer is known
  }
  // Goes to `other` unless the read path's state in memory is the version's.
  void test_entry(Xbyak::Label& other) {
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
  // Puts `line` (ecx, or a constant with ecx free) in the cache. Uses edx.
  template <class Line>
  void insert_line(const Line& line) {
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
  void enter_line(uint32_t address) {
    const uint32_t line = FlashLines::line_of(address);
    fetch_.line = line;
    if (address >= kFlashSize) return;  // SRAM: the flash's buffers keep their lines
    if (fetch_.cache) return enter_known_line(line);
    Xbyak::Label hit;
    if (path_.icache) {
      cmp(byte[rbx + at_.resident + int32_t(line)], 0);
      jne(hit, T_NEAR);
      insert_line(line);
    }
    if (!path_.prefetch) {
      add(kCycles, int32_t(path_.wait_states));
    } else if (!fetch_.prefetched) {
      cmp(dword[rbx + at_.prefetched], line);
      je(hit, T_NEAR);
      add(kCycles, int32_t(path_.wait_states));
    } else if (*fetch_.prefetched != line) {
      add(kCycles, int32_t(path_.wait_states));
    }
    L(hit);
    if (path_.prefetch) fetch_.prefetched = line + 1;
  }
  // A version's fetch: decided here, nothing to test.
  void enter_known_line(uint32_t line) {
    const bool in_cache = FlashLines::holds(*fetch_.cache, line);
    const bool hit = in_cache || prefetch_holds(fetch_, line);
    if (path_.icache && !in_cache) fetch_.cache = FlashLines::with_line(*fetch_.cache, line);
    if (!hit) lea(kCycles, ptr[kCycles + int32_t(path_.wait_states)]);  // keeps the host's flags
    if (path_.prefetch) fetch_.prefetched = line + 1;
  }
  bool data_reads_buffered() const { return path_.literals && (path_.icache || path_.prefetch); }
  // A version's data read from flash at a known address.
  void charge_known_data_read(uint32_t line) {
    if (data_reads_buffered()) {
      if (FlashLines::holds(*fetch_.cache, line) || prefetch_holds(fetch_, line)) return;
      if (path_.icache) fetch_.cache = FlashLines::with_line(*fetch_.cache, line);
    }
    add(kCycles, int32_t(path_.wait_states));
  }
  // A data read from flash at the address in eax (FlashLines::read_data),
  // with the fetch state `state`. Keeps eax. A version reads a line its
  // buffers hold for nothing; any other read would change the state it
  // knows, so the block's own code makes it (`elsewhere`, in_general_code).
  void charge_data_read(const FetchState& state, Xbyak::Label* elsewhere) {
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

  // --- Memory ---
  void load_into(const Reg32& to, const Xbyak::RegExp& at, unsigned bytes, bool sign) {
    if (bytes == 4) mov(to, dword[at]);
    else if (bytes == 2) sign ? movsx(to, word[at]) : movzx(to, word[at]);
    else sign ? movsx(to, byte[at]) : movzx(to, byte[at]);
  }
  // Where ecx is set to an address less kSramBase (an offset into SRAM if it is
  // in SRAM), for load() and store().
  void sram_offset(const Reg32& base, uint32_t displacement) { lea(ecx, ptr[base + int32_t(displacement - kSramBase)]); }
  void sram_offset(const Reg32& base, const Reg32& index) { lea(ecx, ptr[base + index - int32_t(kSramBase)]); }
  // Whether ecx (from sram_offset) is an aligned access of `bytes` within SRAM: one test.
  void test_in_sram(unsigned bytes) { test(ecx, ~(kSramSize - 1) | (bytes - 1)); }
  // A load into guest register `g` (a low one) from the address sram_offset put in ecx.
  // A version reads SRAM and the flash lines it holds; anything else the block's own code does.
  void load(const TranslatedInsn& x, unsigned g, unsigned bytes, bool sign) {
    if (version_) return version_load(g, bytes, sign);
    Xbyak::Label& leave = leave_before(x);
    Xbyak::Label other;
    test_in_sram(bytes);
    jnz(other, T_NEAR);
    load_into(host(g), rbx + rcx + at_.sram, bytes, sign);
    cold_.push_back([this, x, g, &leave, other, bytes, sign, state = fetch_, after = end_of_instruction()]() mutable {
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
  void through_bus(const TranslatedInsn& x, const FetchState& state, Call call) {
    Xbyak::Label completed;
    for (unsigned r : kHostHeld) mov(in_core(r), host(r));
    lea(rcx, ptr[kCycles + int32_t(x.cost_before)]);
    mov(qword[rbx + at_.cycles], rcx);
    lea(rcx, ptr[kRetired + int32_t(x.index)]);
    mov(qword[rbx + at_.instret], rcx);
    mov(dword[rbx + at_.pc], x.pc);
    store_fetch_state(state);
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
  void leave_after_bus_access(const TranslatedInsn& x, const FetchState& state, Xbyak::Label& after) {
    Xbyak::Label leave;
    lea(rax, ptr[kCycles + int32_t(x.cost_before + 2 + block_.prefix_worst)]);
    cmp(rax, qword[rbx + at_.deadline]);
    jae(leave, T_NEAR);
    mov(rax, reinterpret_cast<uintptr_t>(region_generation_));
    cmp(qword[rax], int32_t(generation_));
    jne(leave, T_NEAR);
    if (state.cache) store_cache(*state.cache, stored_cache_);
    jmp(after, T_NEAR);
    L(leave);  // the fetch state is in memory already, and the access may have reset it
    count(x, 2, 1);
    mov(dword[rbx + at_.pc], x.pc + 2);
    mov(eax, uint32_t(kExitComputed));
    jmp(exit_, T_NEAR);
  }
  void version_load(unsigned g, unsigned bytes, bool sign) {
    Xbyak::Label& elsewhere = in_general_code();
    Xbyak::Label other;
    test_in_sram(bytes);
    jnz(other, T_NEAR);
    load_into(host(g), rbx + rcx + at_.sram, bytes, sign);
    cold_.push_back([this, g, &elsewhere, other, bytes, sign, state = fetch_, after = end_of_instruction()]() mutable {
      L(other);
      lea(eax, ptr[ecx + kSramBase]);
      test(eax, ~(kFlashSize - 1) | (bytes - 1));  // aligned and in flash
      jnz(elsewhere, T_NEAR);
      charge_data_read(state, &elsewhere);
      load_into(host(g), rbx + rax + at_.flash, bytes, sign);
      jmp(*after, T_NEAR);
    });
  }
  // A store of guest register `g` to the address sram_offset put in ecx.
  // A version stores to SRAM outside translated code; anything else the block's own code does.
  void store(const TranslatedInsn& x, unsigned g, unsigned bytes) {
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
    cold_.push_back([this, x, g, &leave, other, bytes, state = fetch_, after = end_of_instruction()]() mutable {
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
  void sram_words_to_store(const TranslatedInsn& x, unsigned words) {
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
  void if_sram_code(Xbyak::Label& leave, TestPages test_pages) {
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
  void store_list(uint32_t list) {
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
  void words_to_load(const TranslatedInsn& x, unsigned words, bool sram_only) {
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
    cold_.push_back([this, &leave, from_flash, held, words, state = fetch_]() mutable {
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
  void load_list(uint32_t list) {
    unsigned i = 0;
    for (uint32_t m = list; m; m &= m - 1, ++i) mov(host(unsigned(std::countr_zero(m))), dword[rdx + 4 * int(i)]);
  }

  // --- Flags ---
  // N and Z from `result`: a guest's register (r0-r7) is left to hold them
  // until it is written or they are read from memory (FetchState::nz).
  void store_nz(const Reg32& result) {
    if (!(live() & kNZ)) return void(fetch_.nz.reset());
    if (result.getIdx() >= 8) return void(fetch_.nz = PendingNz{PendingNz::Register, uint32_t(result.getIdx() - 8)});
    mov(dword[rbx + at_.n], result);
    mov(dword[rbx + at_.z], result);
    fetch_.nz.reset();
  }
  // Uses ecx and the host's flags for a Difference.
  void store_pending_nz(const std::optional<PendingNz>& nz) {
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
  bool writes_nz_source(const TranslatedInsn& x) const {
    const PendingNz& nz = *fetch_.nz;
    if (nz.kind == PendingNz::Constant) return false;
    return may_write(x, nz.value) || (nz.kind == PendingNz::Difference && !nz.immediate && may_write(x, nz.subtrahend));
  }
  // CMP: the host's flags and C and V now, N and Z when they are wanted
  // (at once before a branch back to a start that wants them).
  template <class Subtrahend>
  HostFlags compare(unsigned a, const Subtrahend& b) {
    if (!(live() & kNZ) || !loops_wanting_nz()) {
      cmp(host(a), b);
      if (!(live() & kNZ)) fetch_.nz.reset();
      else if constexpr (std::is_integral_v<Subtrahend>) fetch_.nz = PendingNz{PendingNz::Difference, a, b, true};
      else fetch_.nz = PendingNz{PendingNz::Difference, a, uint32_t(b.getIdx() - 8), false};
      if (live() & kC) setae(byte[rbx + at_.c_flag]);
      if (live() & kV) seto(byte[rbx + at_.v]);
      return HostFlags::Sub;
    }
    mov(eax, host(a));
    sub(eax, b);
    return after_sub(eax);
  }
  // Whether the next instruction is a branch back to the block's start, which wants N and Z in memory.
  bool loops_wanting_nz() const {
    for (size_t i = index_ + 1; i < block_.insns.size(); ++i) {
      const TranslatedInsn& next = block_.insns[i];
      if (next.op == kOpLine) continue;
      return is_conditional_branch(next.op) && next.imm == block_.start && live_at_start_ & kNZ;
    }
    return false;
  }
  void flush_nz() {
    store_pending_nz(fetch_.nz);
    fetch_.nz.reset();
  }
  HostFlags after_add(const Reg32& result) {
    store_nz(result);
    if (live() & kC) setc(byte[rbx + at_.c_flag]);
    if (live() & kV) seto(byte[rbx + at_.v]);
    return HostFlags::Add;
  }
  HostFlags after_sub(const Reg32& result) {  // ARM's carry is NOT borrow
    store_nz(result);
    if (live() & kC) setae(byte[rbx + at_.c_flag]);
    if (live() & kV) seto(byte[rbx + at_.v]);
    return HostFlags::Sub;
  }
  HostFlags after_logic(const Reg32& result) {
    store_nz(result);
    return HostFlags::Logic;
  }
  HostFlags after_shift(const Reg32& result) {
    store_nz(result);
    if (live() & kC) setc(byte[rbx + at_.c_flag]);
    return HostFlags::Shift;
  }

  // Jumps to `taken` if the condition of `op` holds, from the host's flags
  // when `flags` can tell, else from the core's.
  void jump_if(Op op, HostFlags flags, Xbyak::Label& taken) {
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

  // One operation; returns what the host flags now mean.
  HostFlags instruction(const TranslatedInsn& x, HostFlags flags) {
    if (fetch_.nz && writes_nz_source(x)) {
      const FlagUse use = flag_use(x);
      if (use.sets & kNZ && !use.may_leave) {
        fetch_.nz.reset();  // set again here before anything can read them
      } else {
        flush_nz();
        flags = HostFlags::None;
      }
    }
    if (versioned_) starts_.push_back(getCurr());
    deopt_.reset();
    to_general_.reset();
    after_.reset();
    flags = operation(x, flags);
    if (after_) L(*after_);
    return flags;
  }
  // A label at the end of the instruction being emitted, for code out of line to come back to.
  std::shared_ptr<Xbyak::Label> end_of_instruction() {
    if (!after_) after_ = std::make_shared<Xbyak::Label>();
    return after_;
  }
  HostFlags operation(const TranslatedInsn& x, HostFlags flags) {
    const uint32_t imm = x.imm;
    const Op op = Op(x.op);
    if (x.op == kOpLine) {
      if (first_line_ && version_ && version_->fetched) {  // the line is the one last fetched
        first_line_ = false;
        fetch_.line = FlashLines::line_of(x.pc);
        if (path_.prefetch) fetch_.prefetched = *fetch_.line + 1;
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
    if (x.op == kOpEnd) {
      exit_to(x, x.pc, 0, 0);
      return HostFlags::None;
    }
    if (x.op == kOpCall) {
      bl_second_fetch(x);
      mov(in_core(14), (x.pc + 4) | 1);
      return HostFlags::None;
    }
    switch (op) {
      // --- Shifts by immediate, add and subtract ---
      case Op::LSL_IMM: {
        const Reg32 d = target(x.a, x.b);
        if (imm) {
          shl(d, imm);
          flags = after_shift(d);
        } else {  // MOVS: N and Z of Rm itself, which the next instructions often overwrite less
          test(d, d);
          flags = after_logic(x.a == x.b ? d : host(x.b));
        }
        return result(x.a, d, flags);
      }
      case Op::LSR_IMM: case Op::ASR_IMM: {
        const Reg32 d = target(x.a, x.b);
        if (imm == 32) {
          if (live() & kC) {
            mov(ecx, d);
            shr(ecx, 31);
            mov(dword[rbx + at_.c_flag], ecx);
          }
          op == Op::LSR_IMM ? xor_(d, d) : sar(d, 31);
          flags = after_logic(d);
        } else {
          op == Op::LSR_IMM ? shr(d, imm) : sar(d, imm);
          flags = after_shift(d);
        }
        return result(x.a, d, flags);
      }
      case Op::ADD_REG: { const Reg32 d = target(x.a, x.b, x.c); add(d, host(x.c)); return result(x.a, d, after_add(d)); }
      case Op::SUB_REG: { const Reg32 d = target(x.a, x.b, x.c); sub(d, host(x.c)); return result(x.a, d, after_sub(d)); }
      case Op::ADD_IMM3: { const Reg32 d = target(x.a, x.b); add(d, imm); return result(x.a, d, after_add(d)); }
      case Op::SUB_IMM3: { const Reg32 d = target(x.a, x.b); sub(d, imm); return result(x.a, d, after_sub(d)); }
      case Op::ADD_IMM8: add(host(x.a), imm); return after_add(host(x.a));
      case Op::SUB_IMM8: sub(host(x.a), imm); return after_sub(host(x.a));
      case Op::MOV_IMM:
        mov(host(x.a), imm);
        if (live() & kNZ) fetch_.nz = PendingNz{PendingNz::Constant, imm};
        else fetch_.nz.reset();
        return HostFlags::None;
      case Op::CMP_IMM:
        if (imm == 0) {  // the host's flags of x - 0, with the result x itself
          test(host(x.a), host(x.a));
          return after_sub(host(x.a));
        }
        return compare(x.a, imm);

      // --- Data processing on low registers: Rdn is also the first operand ---
      case Op::AND: and_(host(x.a), host(x.b)); return after_logic(host(x.a));
      case Op::EOR: xor_(host(x.a), host(x.b)); return after_logic(host(x.a));
      case Op::ORR: or_(host(x.a), host(x.b)); return after_logic(host(x.a));
      case Op::BIC:
        mov(eax, host(x.b));
        not_(eax);
        and_(host(x.a), eax);
        return after_logic(host(x.a));
      case Op::MVN: {
        const Reg32 d = target(x.a, x.b);
        not_(d);
        test(d, d);
        return result(x.a, d, after_logic(d));
      }
      case Op::TST:
        if (!(live() & kNZ)) {
          test(host(x.a), host(x.b));
          return after_logic(eax);
        }
        mov(eax, host(x.a));
        and_(eax, host(x.b));
        return after_logic(eax);
      case Op::MUL: imul(host(x.a), host(x.b)); test(host(x.a), host(x.a)); return after_logic(host(x.a));
      case Op::ADC:
        cmp(byte[rbx + at_.c_flag], 1);  // borrow when C is 0: the host's carry is NOT C
        cmc();
        adc(host(x.a), host(x.b));
        return after_add(host(x.a));
      case Op::SBC:
        cmp(byte[rbx + at_.c_flag], 1);  // the host's borrow is NOT C
        sbb(host(x.a), host(x.b));
        return after_sub(host(x.a));
      case Op::RSB: {  // 0 - Rm: the host's NEG sets the flags of that subtraction
        const Reg32 d = target(x.a, x.b);
        neg(d);
        return result(x.a, d, after_sub(d));
      }
      case Op::CMP_REG:
        return compare(x.a, host(x.b));
      case Op::CMN: mov(eax, host(x.a)); add(eax, host(x.b)); return after_add(eax);

      // --- High registers and branch-exchange ---
      case Op::ADD_HI: read(eax, x.a, x.pc); read(ecx, x.b, x.pc); add(eax, ecx); write(x.a, eax); return HostFlags::None;
      case Op::ADD_TO_SP: read(ecx, x.b, x.pc); add(ecx, ebp); and_(ecx, ~3u); mov(ebp, ecx); return HostFlags::None;
      case Op::CMP_HI: read(eax, x.a, x.pc); read(ecx, x.b, x.pc); sub(eax, ecx); return after_sub(eax);
      case Op::MOV_HI: read(eax, x.b, x.pc); write(x.a, eax); return HostFlags::None;
      case Op::MOV_TO_SP: read(eax, x.b, x.pc); and_(eax, ~3u); mov(ebp, eax); return HostFlags::None;
      case Op::MOV_TO_PC: read(edx, x.b, x.pc); exit_computed(x, 2); return HostFlags::None;
      case Op::ADD_TO_PC: read(edx, x.b, x.pc); add(edx, x.pc + 4); exit_computed(x, 2); return HostFlags::None;
      case Op::BX: case Op::BLX: {
        Xbyak::Label& leave = leave_before(x);
        read(edx, x.b, x.pc);
        test(dl, 1);
        jz(leave, T_NEAR);
        if (op == Op::BX) {
          Xbyak::Label plain;
          cmp(edx, 0xF0000000u);
          jb(plain, T_NEAR);
          cmp(dword[rbx + at_.ipsr], 0);
          jne(leave, T_NEAR);
          L(plain);
        } else {
          mov(in_core(14), (x.pc + 2) | 1);
        }
        exit_computed(x, 2);
        return HostFlags::None;
      }

      // --- Loads and stores ---
      case Op::LDR_LIT:
        if (memmap::in_sram(imm)) {
          mov(host(x.a), dword[rbx + at_.sram + int32_t(imm - kSramBase)]);
        } else if (imm + 4 <= kFlashSize) {
          if (fetch_.cache) {
            charge_known_data_read(FlashLines::line_of(imm));
          } else {
            mov(eax, imm);
            charge_data_read(fetch_, nullptr);
          }
          mov(host(x.a), dword[rbx + at_.flash + int32_t(imm)]);
        } else {
          jmp(leave_before(x), T_NEAR);
        }
        return HostFlags::None;
      case Op::STR_REG: case Op::STRH_REG: case Op::STRB_REG:
        sram_offset(host(x.b), host(x.c));
        store(x, x.a, op == Op::STR_REG ? 4 : op == Op::STRH_REG ? 2 : 1);
        return HostFlags::None;
      case Op::LDR_REG: case Op::LDRH_REG: case Op::LDRB_REG: case Op::LDRSB_REG: case Op::LDRSH_REG:
        sram_offset(host(x.b), host(x.c));
        load(x, x.a, op == Op::LDR_REG ? 4 : (op == Op::LDRH_REG || op == Op::LDRSH_REG) ? 2 : 1,
             op == Op::LDRSB_REG || op == Op::LDRSH_REG);
        return HostFlags::None;
      case Op::STR_IMM: case Op::STRH_IMM: case Op::STRB_IMM:
        sram_offset(host(x.b), imm);
        store(x, x.a, op == Op::STR_IMM ? 4 : op == Op::STRH_IMM ? 2 : 1);
        return HostFlags::None;
      case Op::LDR_IMM: case Op::LDRH_IMM: case Op::LDRB_IMM:
        sram_offset(host(x.b), imm);
        load(x, x.a, op == Op::LDR_IMM ? 4 : op == Op::LDRH_IMM ? 2 : 1, false);
        return HostFlags::None;
      case Op::STR_SP: sram_offset(ebp, imm); store(x, x.a, 4); return HostFlags::None;
      case Op::LDR_SP: sram_offset(ebp, imm); load(x, x.a, 4, false); return HostFlags::None;

      // --- Address generation and stack adjustment ---
      case Op::ADR: mov(host(x.a), imm); return HostFlags::None;
      case Op::ADD_SP_REL: lea(eax, ptr[rbp + imm]); mov(host(x.a), eax); return HostFlags::None;
      case Op::ADD_SP_IMM: lea(ebp, ptr[rbp + imm]); return HostFlags::None;
      case Op::SUB_SP_IMM: lea(ebp, ptr[rbp - int32_t(imm)]); return HostFlags::None;

      // --- Extend and reverse ---
      case Op::SXTH: movsx(eax, host(x.b).cvt16()); mov(host(x.a), eax); return HostFlags::None;
      case Op::SXTB: movsx(eax, host(x.b).cvt8()); mov(host(x.a), eax); return HostFlags::None;
      case Op::UXTH: movzx(eax, host(x.b).cvt16()); mov(host(x.a), eax); return HostFlags::None;
      case Op::UXTB: movzx(eax, host(x.b).cvt8()); mov(host(x.a), eax); return HostFlags::None;
      case Op::REV: mov(eax, host(x.b)); bswap(eax); mov(host(x.a), eax); return HostFlags::None;

      // --- Multiple stores within SRAM, loads within SRAM or flash ---
      case Op::PUSH:
        lea(eax, ptr[rbp - int32_t(4 * x.c)]);
        sram_words_to_store(x, x.c);
        store_list(imm);
        sub(ebp, 4 * x.c);
        return HostFlags::None;
      case Op::STM:
        mov(eax, host(x.a));
        sram_words_to_store(x, x.c);
        store_list(imm);
        add(host(x.a), 4 * x.c);
        return HostFlags::None;
      case Op::POP:
        mov(eax, ebp);
        words_to_load(x, x.c, false);
        load_list(imm);
        add(ebp, 4 * x.c);
        return HostFlags::None;
      case Op::LDM:
        mov(eax, host(x.a));
        words_to_load(x, x.c, false);
        if (!(imm & (1u << x.a))) add(host(x.a), 4 * x.c);  // no writeback when the base is loaded
        load_list(imm);
        return HostFlags::None;
      case Op::POP_PC: {
        Xbyak::Label& leave = leave_before(x);
        Xbyak::Label plain;
        mov(eax, ebp);
        words_to_load(x, x.c + 1u, true);  // a return address from flash: the interpreter
        mov(eax, dword[rdx + 4 * int(x.c)]);
        test(al, 1);
        jz(leave, T_NEAR);
        cmp(eax, 0xF0000000u);
        jb(plain, T_NEAR);
        cmp(dword[rbx + at_.ipsr], 0);
        jne(leave, T_NEAR);
        L(plain);
        load_list(imm);
        add(ebp, 4 * (x.c + 1u));
        mov(edx, eax);
        exit_computed(x, 4 + x.c);
        return HostFlags::None;
      }

      // --- Branches: taken 2, not taken 1 ---
      case Op::B: exit_to(x, imm, 2); return HostFlags::None;
      case Op::WIDE:  // BL to the other memory
        bl_second_fetch(x);
        mov(in_core(14), (x.pc + 4) | 1);
        exit_to(x, imm, 3);
        return HostFlags::None;
      case Op::NOP: return HostFlags::None;
      default:
        if (is_conditional_branch(x.op)) {
          auto taken = std::make_shared<Xbyak::Label>();
          jump_if(op, flags, *taken);
          if (index_ + 1 == block_.insns.size()) {
            exit_to(x, x.pc + 2, 1);
            L(*taken);
            exit_to(x, imm, 2);
          } else {  // a side exit, placed out of line: the block goes on when not taken
            cold_.push_back([this, x, taken, state = fetch_] {
              fetch_ = state;
              L(*taken);
              exit_to(x, x.imm, 2);
            });
          }
          return HostFlags::None;
        }
        std::abort();  // translate_block() lets no other operation through
    }
  }

  // Where an operation on low register `first` computes guest register `d`:
  // d's own host register, with `first` copied in unless it is d, or eax
  // when that copy would overwrite `other`, an operand still to be read.
  Reg32 target(unsigned d, unsigned first, int other = -1) {
    if (d == first) return host(d);
    if (int(d) == other) {
      mov(eax, host(first));
      return eax;
    }
    mov(host(d), host(first));
    return host(d);
  }
  HostFlags result(unsigned d, const Reg32& computed, HostFlags flags) {
    if (computed.getIdx() != host(d).getIdx()) mov(host(d), computed);
    return flags;
  }

  // A BL's second halfword, from the next flash line when it starts one.
  void bl_second_fetch(const TranslatedInsn& x) {
    if (timed_ && FlashLines::line_of(x.pc + 2) != FlashLines::line_of(x.pc)) enter_line(x.pc + 2);
  }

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
  FetchState fetch_;
  Xbyak::Label entry_, body_, after_first_line_;
  std::shared_ptr<Xbyak::Label> after_;  // the end of the instruction being emitted
  std::shared_ptr<Xbyak::Label> deopt_, to_general_;
  std::vector<std::function<void()>> cold_;  // code placed after the block's straight line
};

// Entry and exit code at the start of a region: enter(core, code) saves the
// host's callee-saved registers, keeps the core in rbx, loads the guest's
// registers, cycles and retired count and jumps to the code; the exit stores
// them back, restores the host's registers and returns eax/rax.
class EntryEmitter : public Xbyak::CodeGenerator {
 public:
  EntryEmitter(void* at, size_t size, const Layout& core) : Xbyak::CodeGenerator(size, at) {
    push(rbx), push(rbp), push(r12), push(r13), push(r14), push(r15);
    sub(rsp, 8);
    mov(rbx, rdi);
    mov(rax, rsi);
    for (unsigned g : kHostHeld) mov(host_register(g), dword[rbx + core.r + 4 * int(g)]);
    mov(kCycles, qword[rbx + core.cycles]);
    mov(kRetired, qword[rbx + core.instret]);
    jmp(rax);
    align(16);
    exit = getCurr();
    for (unsigned g : kHostHeld) mov(dword[rbx + core.r + 4 * int(g)], host_register(g));
    mov(qword[rbx + core.cycles], kCycles);
    mov(qword[rbx + core.instret], kRetired);
    add(rsp, 8);
    pop(r15), pop(r14), pop(r13), pop(r12), pop(rbp), pop(rbx);
    ret();
  }
  const uint8_t* exit;
};

}  // namespace

class CodeRegionSetup {
 public:
  static bool map(CodeRegion& region, const Layout& core) {
    void* memory = mmap(nullptr, region.size_, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    region.base_ = static_cast<uint8_t*>(memory);
    EntryEmitter entry(region.base_, 512, core);
    region.enter_ = reinterpret_cast<uintptr_t (*)(Core*, const uint8_t*)>(region.base_);
    region.exit_ = entry.exit;
    region.entry_bytes_ = (entry.getSize() + 15) & ~size_t(15);
    region.used_ = region.entry_bytes_;
    return true;
  }
};

CodeRegion::~CodeRegion() {
  if (base_) munmap(base_, size_);
}

bool CodeRegion::ready(const Core& core) { return base_ || CodeRegionSetup::map(*this, Layout(core)); }

bool native_code_available() { return true; }

bool default_native_code() {
  const char* backend = std::getenv("VBOARD_JIT");
  return !(backend && std::strcmp(backend, "threaded") == 0);
}

TranslatedBlock& Core::native_block_at(uint32_t start) {  // after host_code_ready()
  if (TranslatedBlock* found = translations->find(start)) return *found;
  const bool in_flash = start < kFlashSize;
  CodeRegion& region = in_flash ? translations->flash_code : translations->sram_code;
  if (region.free_bytes() < kMaxBlockBytes) {
    ++host_code_regions_emptied;
    in_flash ? flash_code_written() : sram_code_written();
  }
  auto block = translate_block(start, true);
  block->steady_loop = uint8_t(steady_loop_of(*block));
  if (!block->interpret) {
    // Under flash timing a flash block gets versions for the read path's
    // states it meets, beside its own code for any state.
    const bool versioned = flash_timed && in_flash && block->insns.front().op == kOpLine;
    BlockEmitter emitter(*this, *block, region, versioned);
    const EmittedBlock made = emitter.emit();
    block->code = made.entry;
    if (versioned) {
      block->general = made.code;
      block->general_insns = made.insns;
      block->first_version = made.next;
      block->general_body = made.body;
    }
    region.take(emitter.getSize());
  }
  return translations->put(start, std::move(block));
}

FlashEntry Core::flash_entry(const TranslatedBlock& block) const {
  const uint32_t first = FlashLines::line_of(block.start);
  return {*flash_lines.cache_lines(), fetch_line == first, *flash_lines.prefetched_line() == first};
}

namespace {
const uint8_t* version_for(const TranslatedBlock& block, const FlashEntry& entry) {
  for (const FlashVersion& version : block.versions)
    if (version.entry == entry) return version.code;
  return nullptr;
}
}  // namespace

const uint8_t* Core::flash_version(const TranslatedBlock& block) const {
  return version_for(block, flash_entry(block));
}

const uint8_t* Core::new_flash_version(TranslatedBlock& block) {
  const FlashEntry entry = flash_entry(block);
  if (const uint8_t* made = version_for(block, entry)) return made;
  if (block.versions.size() == TranslatedBlock::kMaxFlashVersions) return nullptr;
  CodeRegion& region = translations->flash_code;
  if (region.free_bytes() < kMaxBlockBytes) {
    ++host_code_regions_emptied;
    flash_code_written();
    return nullptr;
  }
  BlockEmitter emitter(*this, block, region, false, &entry);
  const EmittedBlock made = emitter.emit();
  region.take(emitter.getSize());
  // The new version is tried after the others, before the block's own code.
  *(block.versions.empty() ? block.first_version : block.versions.back().next) = made.entry;
  block.versions.push_back({entry, made.code, made.next});
  ++flash_versions_made;
  block.hot_count = TranslatedBlock::kHotEntries;
  if (block.versions.size() == TranslatedBlock::kMaxFlashVersions) *made.next = block.general_body;  // no more to ask for
  return made.code;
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

CodeRegion::~CodeRegion() = default;
bool CodeRegion::ready(const Core&) { return false; }
bool native_code_available() { return false; }
bool default_native_code() { return false; }
TranslatedBlock& Core::native_block_at(uint32_t address) { return translated_block_at(address, nullptr); }
bool Core::host_code_ready() { return false; }
template <bool kFlashTimed>
void Core::execute_native() {
  execute_translated<kFlashTimed>();
}
template void Core::execute_native<false>();
template void Core::execute_native<true>();

}  // namespace vb

#endif
