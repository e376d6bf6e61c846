// The engine behind Machine: registers, memories, the exception model, SysTick,
// the clock and the event queue, with the run loop that ties them together.
//
// Hot state comes first and is public so that the interpreter reaches it with a
// constant offset from `this`. Only the files of board/core use Core; the rest
// of the board and the tests go through Machine.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/EventQueue.h"
#include "core/ExceptionState.h"
#include "core/FlashReadPath.h"
#include "core/Machine.h"
#include "core/Translation.h"
#include "core/MemoryMap.h"
#include "core/PeripheralMap.h"
#include "core/SysTickTimer.h"
#include "core/Timing.h"

namespace vb {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "memories are copied as little-endian words");
static_assert(FlashLines::kLines == kFlashSize / 8, "every flash line has its cache flag");

// EXC_RETURN values of ARMv6-M.
constexpr uint32_t kReturnToHandler = 0xFFFFFFF1u;
constexpr uint32_t kReturnToThreadMsp = 0xFFFFFFF9u;
constexpr uint32_t kReturnToThreadPsp = 0xFFFFFFFDu;

constexpr uint32_t kScrSleepOnExit = 1u << 1, kScrSevOnPend = 1u << 4;

// How long a run may go: a cycle count, a time, or one step.
struct RunLimit {
  static constexpr uint64_t kNone = UINT64_MAX;
  uint64_t cycle = kNone;
  Picos time = kNone;
  bool single_step = false;
};

class Core {
 public:
  enum class Sleep : uint8_t { Awake, Wfi, Wfe };

  Core();

  // --- Registers (hot) ---
  uint32_t r[16] = {};    // r[13] is the selected stack pointer; r[15] is unused (see pc)
  uint32_t pc = 0;        // address of the next instruction
  uint32_t n_src = 0;     // N is bit 31 of n_src
  uint32_t z_src = 1;     // Z is (z_src == 0)
  uint32_t c_flag = 0;    // 0 or 1
  uint32_t v_flag = 0;    // 0 or 1
  uint64_t cycles = 0;
  uint64_t instret = 0;
  uint64_t deadline = 0;  // the interpreter returns to the run loop once cycles reach it

  // Where instructions are fetched from (flash or SRAM) and its breakpoint flags.
  const uint8_t* fetch_ptr = nullptr;
  const uint8_t* fetch_breaks = nullptr;
  uint32_t fetch_base = 0, fetch_size = 0;

  // The flash line the last instruction came from, for FlashLines::fetch.
  uint32_t fetch_line = FlashLines::kNoLine;
  bool flash_timed = false;  // flash reads cost wait states now

  // --- Memories ---
  alignas(8) uint8_t flash[kFlashSize] = {};
  alignas(8) uint8_t sram[kSramSize] = {};
  // Pages that hold translated code: a write there drops the translations.
  uint8_t sram_code_pages[kSramSize >> kCodePageShift] = {};
  bool sram_code_marked = false;  // some page of SRAM holds translated code
  uint8_t flash_code_pages[kFlashSize >> kCodePageShift] = {};
  uint8_t flash_breaks[kFlashSize / 2] = {};  // one flag per halfword
  uint8_t sram_breaks[kSramSize / 2] = {};
  unsigned breakpoint_count = 0;

  // --- System state ---
  uint32_t other_sp = 0;  // the stack pointer that CONTROL.SPSEL does not select
  uint32_t ipsr = 0;      // 0 in Thread mode, else the active exception number
  bool thumb = true;      // EPSR.T; executing with it clear faults
  bool primask = false;
  bool npriv = false;     // CONTROL.nPRIV
  bool spsel = false;     // CONTROL.SPSEL: Thread mode on PSP (always 0 in Handler mode)
  bool event_register = false;
  Sleep sleep = Sleep::Awake;
  bool attention = true;  // exceptions must be re-evaluated before the next instruction
  bool reset_requested = false;
  bool locked_up = false;
  uint32_t vtor = 0, scr = 0;
  ExceptionState exceptions;
  SysTickTimer systick;
  Clock clock{32'000'000};
  EventQueue events;
  PeripheralMap peripherals;
  BkptHandler bkpt_handler;
  std::function<void()> system_reset_handler;

  // --- Flash read path ---
  FlashLines flash_lines;
  FlashReadPath chip_flash_path;
  FlashTiming flash_timing = FlashTiming::Chip;
  void apply_flash_timing();
  // An instruction fetch from a new line at `address` (flash or SRAM).
  void fetch_from_line(uint32_t address) {
    fetch_line = FlashLines::line_of(address);
    if (address < kFlashSize) cycles += flash_lines.fetch(fetch_line);
  }
  std::vector<std::string> warnings;

  // --- Run state ---
  std::atomic<bool> stop_requested{false};
  std::atomic<std::thread::id> run_thread{};  // the thread inside run(), if any
  std::optional<StopInfo> pending_stop;
  std::string lockup_message;
  std::string last_fault;
  bool resume_from_breakpoint = false;
  uint32_t resume_pc = 0;

  // --- Running (CoreRun.cpp) ---
  StopInfo run(const RunLimit& limit);
  void reset_core();
  // request_stop(): from the running thread (a model, a handler) the run stops
  // after the current instruction; from any other thread, or a signal handler,
  // within a block of at most kMaxBlockCycles.
  void request_stop_any_thread();
  // Stops the current run after the current instruction; the first reason wins.
  void request_stop(Stop reason, uint32_t address, std::string message, int status = 0);
  // Something changed that may make an exception takeable: leave the interpreter.
  void need_attention() { attention = true; break_block(); }
  void break_block() { deadline = 0; }
  void lower_deadline(uint64_t cycle) { deadline = std::min(deadline, cycle); }

  // --- Interpreter (Interpreter.cpp) ---
  // Runs to the deadline, or exactly one instruction with kOne.
  template <bool kBreakpoints, bool kFlashTimed, bool kOne = false>
  void execute_block();
  bool refill_fetch();
  bool fetch_second_halfword(uint32_t& out);
  // --- Translated blocks (Translator.cpp) ---
  bool translate = default_translation();
  std::unique_ptr<TranslationCache> translations;
  // Runs translated blocks to the deadline, exactly as execute_block would.
  template <bool kFlashTimed>
  void execute_translated();
  // The block at `address`, translated if need be for the translated run
  // whose operations are at `labels`.
  TranslatedBlock& translated_block_at(uint32_t address, void* const* labels);
  std::unique_ptr<TranslatedBlock> translate_block(uint32_t start, bool native);
  // --- Host code (HostCodeRun.cpp, HostCodeBlocks.cpp; made by Emit*.cpp) ---
  bool native = default_native_code();  // translated blocks run as host code
  uint64_t host_code_regions_emptied = 0;
  uint64_t flash_versions_made = 0;
  bool stopped_inside_block = false;  // host code left the interpreter to run to the deadline
  const size_t code_region_bytes_ = code_region_bytes();  // read when the machine is made
  // Runs host code of translated blocks to the deadline, exactly as execute_block would.
  template <bool kFlashTimed>
  void execute_native();
  // The block at `address` with its host code, translated if need be.
  TranslatedBlock& native_block_at(uint32_t address);
  // Versions of a flash block's host code (HostCodeBlocks.cpp): what the
  // block depends on of the read path's state now; the version for it, if
  // there is one; the same, made if need be (null if the block has all its
  // versions or the region had to be emptied).
  FlashEntry flash_entry(const TranslatedBlock& block) const;
  const uint8_t* flash_version(const TranslatedBlock& block) const;
  const uint8_t* new_flash_version(TranslatedBlock& block);
  // Polling loops (SteadyLoops.cpp): with `loop`'s block at pc, runs rounds on
  // the interpreter until one leaves the core as it found it, then counts
  // the rounds that end by the deadline. False if the loop is no longer checked.
  template <bool kFlashTimed>
  bool skip_steady_rounds(TranslatedBlock& loop);
  struct SteadyState {
    std::array<uint32_t, 15> r;
    std::array<uint32_t, 4> flags;
    uint32_t pc, fetch_line, prefetched;
    uint64_t cached;
    bool operator==(const SteadyState&) const = default;
  };
  SteadyState steady_state() const;
  bool checking_reads = false;  // while a round runs: read_slow clears reads_steady
  bool reads_steady = true;     // on a read that may change before the next event
  uint64_t steady_rounds_skipped = 0;
  // Whether both regions of host code are mapped; if the host refuses
  // executable memory, translated blocks run threaded from then on.
  bool host_code_ready();
  void drop_translations();
  // Memory written other than by the core's stores (loading, a debugger, semihosting).
  void memory_written(uint32_t address, size_t size);
  // Drop the translations of one memory (and its marks of translated pages).
  void flash_code_written();
  [[gnu::cold]] void sram_code_written();
  // MSR, MRS and barriers; false if the encoding is UNDEFINED.
  bool execute_system(uint32_t first, uint32_t second);
  // BX and POP {PC}: interworking branch, or exception return in Handler mode.
  // False if a fault is pending instead.
  bool branch_exchange(uint32_t target);

  // --- Exceptions (ExceptionFlow.cpp) ---
  void pend(unsigned n);
  int execution_level() const;
  bool take_pending_exception();
  // Returns false if the value is not a valid return here (a HardFault is then pending).
  bool exception_return(uint32_t exc_return);
  // A synchronous fault of the instruction at pc: HardFault, or lockup inside HardFault/NMI.
  void fault(std::string cause);
  [[gnu::cold]] void fault_unaligned(const char* what, uint32_t address);
  [[gnu::cold]] void fault_undefined(uint32_t encoding);
  void supervisor_call();
  bool breakpoint_instruction(uint8_t imm);

  // --- Load and store multiples abandoned by an interrupt (AbandonedTransfers.cpp) ---
  // What a transfer that an event may fall inside changes, kept before it runs.
  struct TransferStart {
    std::array<uint32_t, 16> r;
    uint32_t pc;
    uint64_t cycle;
  };
  TransferStart transfer_start() const;
  // After the transfer: the events inside it run at their own cycles, and the
  // first that pends an exception able to preempt abandons it at that cycle
  // (registers and PC as before it); false then, true if it completed.
  bool settle_transfer(const TransferStart& start);
  uint64_t next_event_cycle();

  // --- Stack pointers and program status ---
  void select_stack(bool psp) {
    if (spsel != psp) std::swap(r[13], other_sp);
    spsel = psp;
  }
  uint32_t msp() const { return spsel ? other_sp : r[13]; }
  uint32_t psp() const { return spsel ? r[13] : other_sp; }
  void set_msp(uint32_t v) { (spsel ? other_sp : r[13]) = v & ~3u; }
  void set_psp(uint32_t v) { (spsel ? r[13] : other_sp) = v & ~3u; }
  bool privileged() const { return ipsr != 0 || !npriv; }
  uint32_t apsr() const {
    return (n_src & 0x80000000u) | (z_src == 0 ? 1u << 30 : 0) | c_flag << 29 | v_flag << 28;
  }
  void set_apsr(uint32_t v);
  uint32_t xpsr() const { return apsr() | (thumb ? 1u << 24 : 0) | ipsr; }
  uint32_t control() const { return (npriv ? 1u : 0) | (spsel ? 2u : 0); }
  void set_control(uint32_t v);

  // --- Bus (Bus.cpp); the fast paths are below ---
  // Each returns false when the access did not complete: a fault is pending or the run stops.
  bool read8(uint32_t a, uint32_t& out);
  bool read16(uint32_t a, uint32_t& out);
  bool read32(uint32_t a, uint32_t& out);
  bool write8(uint32_t a, uint32_t v);
  bool write16(uint32_t a, uint32_t v);
  bool write32(uint32_t a, uint32_t v);
  bool read_slow(uint32_t a, unsigned size, uint32_t& out);
  bool write_slow(uint32_t a, unsigned size, uint32_t v);
  bool debug_read(uint32_t address, void* out, size_t size);
  bool debug_write(uint32_t address, const void* data, size_t size);
  bool program_read(uint32_t address, void* out, size_t size);
  bool program_write(uint32_t address, const void* data, size_t size);
  bool load(uint32_t address, const void* data, size_t size);
  void set_breakpoint(uint32_t address, bool enabled);
  bool breakpoint_at(uint32_t address) const;

  // --- System control space (Scs.cpp); offsets from 0xE000E000 ---
  std::optional<uint32_t> scs_read(uint32_t offset, bool debug);
  bool scs_write(uint32_t offset, uint32_t value);
  void sync_systick();

  // --- Diagnostics (Diagnostics.cpp) ---
  std::string describe_registers() const;

 private:
  StopInfo run_loop(const RunLimit& limit);
  void process_due_events();
  uint64_t limit_cycle(const RunLimit& limit) const;
  uint64_t next_deadline(uint64_t limit);
  bool wake_from_sleep();
  bool idle_until_next_event(const RunLimit& limit);
  StopInfo finish_run();
  void enter_exception(unsigned n);
  bool push_frame(uint32_t return_address);
  void unstack_frame(uint32_t exc_return);
  bool fetch_vector(unsigned n);
  void lockup(const std::string& cause);
  // Both return false, for the access paths to pass on.
  bool stop_unmapped(uint32_t a, unsigned size, bool write);
  bool bus_fault(const char* what, uint32_t a, unsigned size, bool write);
  uint32_t icsr() const;
  void write_icsr(uint32_t v);
  bool nvic_write(uint32_t offset, uint32_t value);
  bool systick_write(uint32_t offset, uint32_t value);
  std::optional<uint32_t> debug_word(uint32_t address);
  std::span<uint8_t> memory_from(uint32_t address, size_t max);
  bool debug_store(uint32_t address, uint32_t value, unsigned size);
  uint8_t* program_memory(uint32_t address, size_t size, bool write);
};

// --- Fast paths: SRAM and flash inline, everything else through the bus ---
// Callers have checked alignment, so a word at an aligned offset fits.

inline bool Core::read32(uint32_t a, uint32_t& out) {
  uint32_t off = a - kSramBase;
  if (off < kSramSize) { std::memcpy(&out, sram + off, 4); return true; }
  if (a < kFlashSize) {
    std::memcpy(&out, flash + a, 4);
    if (flash_timed) cycles += flash_lines.read_data(FlashLines::line_of(a));
    return true;
  }
  return read_slow(a, 4, out);
}

inline bool Core::read16(uint32_t a, uint32_t& out) {
  uint32_t off = a - kSramBase;
  uint16_t h;
  if (off < kSramSize) { std::memcpy(&h, sram + off, 2); out = h; return true; }
  if (a < kFlashSize) {
    std::memcpy(&h, flash + a, 2);
    out = h;
    if (flash_timed) cycles += flash_lines.read_data(FlashLines::line_of(a));
    return true;
  }
  return read_slow(a, 2, out);
}

inline bool Core::read8(uint32_t a, uint32_t& out) {
  uint32_t off = a - kSramBase;
  if (off < kSramSize) { out = sram[off]; return true; }
  if (a < kFlashSize) {
    out = flash[a];
    if (flash_timed) cycles += flash_lines.read_data(FlashLines::line_of(a));
    return true;
  }
  return read_slow(a, 1, out);
}

inline bool Core::write32(uint32_t a, uint32_t v) {
  uint32_t off = a - kSramBase;
  if (off < kSramSize) {
    std::memcpy(sram + off, &v, 4);
    if (sram_code_pages[off >> kCodePageShift]) [[unlikely]] sram_code_written();
    return true;
  }
  return write_slow(a, 4, v);
}

inline bool Core::write16(uint32_t a, uint32_t v) {
  uint32_t off = a - kSramBase;
  if (off < kSramSize) {
    uint16_t h = uint16_t(v);
    std::memcpy(sram + off, &h, 2);
    if (sram_code_pages[off >> kCodePageShift]) [[unlikely]] sram_code_written();
    return true;
  }
  return write_slow(a, 2, v & 0xFFFF);
}

inline bool Core::write8(uint32_t a, uint32_t v) {
  uint32_t off = a - kSramBase;
  if (off < kSramSize) {
    sram[off] = uint8_t(v);
    if (sram_code_pages[off >> kCodePageShift]) [[unlikely]] sram_code_written();
    return true;
  }
  return write_slow(a, 1, v & 0xFF);
}

inline bool Core::branch_exchange(uint32_t target) {
  if (ipsr != 0 && target >= 0xF0000000u) return exception_return(target);
  thumb = target & 1;
  pc = target & ~1u;
  if (!thumb) need_attention();
  return true;
}

}  // namespace vb
