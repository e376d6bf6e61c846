// The virtual board's machine: a Cortex-M0+ core, its memory map, its system
// control space and a clock of simulated time that peripherals schedule on.
// This header is the contract that the front ends, the chip models and the tests
// use; the implementation may add to it but keeps these calls and meanings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/FlashReadPath.h"

namespace vb {

// Simulated time is kept in picoseconds: every clock of the chip (32, 40, 80 MHz,
// baud-rate clocks) has a whole number of picoseconds per cycle or close to it.
using Picos = uint64_t;
constexpr Picos kPicosPerMs = 1'000'000'000ull;

// Memory map of the MSPM0G3507.
constexpr uint32_t kFlashBase = 0x00000000u, kFlashSize = 128u * 1024u;
constexpr uint32_t kSramBase = 0x20200000u, kSramSize = 32u * 1024u;

// Why a run returned.
enum class Stop {
  None,           // still running (never returned by run calls)
  Limit,          // the time, cycle or instruction limit was reached
  Breakpoint,     // PC reached a debugger breakpoint (before executing it)
  Step,           // single step done
  Requested,      // request_stop() was called (Ctrl-C, a front end, a test)
  Exit,           // the program exited through semihosting; see StopInfo::exit_status
  Lockup,         // a fault in HardFault or NMI: the core locked up
  Unmapped,       // an access to an address that nothing models; see StopInfo::address
};

struct StopInfo {
  Stop reason = Stop::None;
  int exit_status = 0;     // Stop::Exit
  uint32_t address = 0;    // Stop::Unmapped: the address; Stop::Breakpoint: the PC
  std::string message;     // human-readable diagnostic (PC, registers, cause)
};

// A memory-mapped peripheral. Offsets are from the base it was mapped at.
// Size is 1, 2 or 4; accesses are naturally aligned (the core faults otherwise).
class Peripheral {
 public:
  virtual ~Peripheral() = default;
  virtual uint32_t read(uint32_t offset, unsigned size) = 0;
  virtual void write(uint32_t offset, uint32_t value, unsigned size) = 0;
  // A debugger's read: the same value as read() but without side effects.
  virtual uint32_t peek(uint32_t offset, unsigned size) = 0;
  // Whether a read of the register at this offset changes nothing and reads
  // the same until the machine's next event or the core's next store (to any
  // address): a loop that only polls such registers may then be counted
  // rather than run up to the next event. False (the default) is always safe;
  // a value that follows time by itself (a counter) must answer false.
  virtual bool steady(uint32_t offset) {
    (void)offset;
    return false;
  }
};

// Register numbers for reg()/set_reg(), the same as the GDB stub's numbering.
enum Reg : unsigned {
  R0 = 0, SP = 13, LR = 14, PC = 15,
  XPSR = 16, MSP = 17, PSP = 18, PRIMASK = 19, CONTROL = 20,
  kRegCount = 21
};

// How reads from flash are timed: as the chip's flash read path does (wait
// states, prefetch, cache) or with zero wait states, as fast as SRAM.
enum class FlashTiming { Chip, ZeroWait };

// Handler for BKPT instructions. Returns true if it handled the trap (the core
// then continues after the BKPT); false means no debugger: the core takes a
// HardFault as ARMv6-M does. Semihosting installs one for BKPT 0xAB.
using BkptHandler = std::function<bool(uint8_t imm)>;

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- Loading and reset ---
  // Copies bytes into flash or SRAM (not through the bus: flash is writable here).
  // Returns false, changing nothing, if any byte falls outside flash and SRAM.
  bool load(uint32_t address, const void* data, size_t size);
  // Core reset: MSP from word 0 and PC from word 1 of the table at address 0,
  // Thread mode, privileged, PRIMASK 0, NVIC/SCB/SysTick at reset values.
  // Memory contents and time are kept.
  void reset();

  // --- Running ---
  StopInfo run_until(Picos time);        // until simulated time reaches `time`
  StopInfo run_cycles(uint64_t cycles);  // for this many more core cycles
  StopInfo step();                       // exactly one instruction (or exception entry)
  void request_stop();                   // safe to call from another host thread
  // Translated blocks (the default) or the interpreter alone (false, or the
  // environment variable VBOARD_NO_JIT set when the machine is made). Both give
  // the same registers, memory, cycles and instruction counts.
  void set_translation(bool enabled);
  bool translation() const;
  // Translated blocks as host code (x86-64 hosts; the default there unless the
  // environment variable VBOARD_JIT is "threaded") or threaded through the
  // translator's operations (every host).
  void set_host_code(bool enabled);
  bool host_code() const;
  // How often a region of host code filled up and was emptied (flash and SRAM).
  uint64_t host_code_regions_emptied() const;
  // Rounds of polling loops that host code counted rather than ran, their
  // state unchanged up to the next event (same cycles, instructions, state).
  uint64_t steady_rounds_skipped() const;
  // Versions of flash blocks' host code made for the flash read path's states.
  uint64_t flash_versions_made() const;

  // --- Observation ---
  uint64_t cycles() const;        // core cycles since construction
  uint64_t instructions() const;  // instructions retired since construction
  Picos now() const;              // simulated time
  uint32_t reg(unsigned n) const;
  void set_reg(unsigned n, uint32_t value);
  // Debugger access: no side effects on peripherals; false if unmapped.
  bool debug_read(uint32_t address, void* out, size_t size);
  bool debug_write(uint32_t address, const void* data, size_t size);
  // Access for a host service acting for the program (semihosting), with no
  // more rights than the core's own loads and stores: memory only, flash and
  // SRAM to read, SRAM alone to write. False, with nothing read or written,
  // unless every byte is there: a peripheral, the system control space or an
  // address without memory is refused rather than touched.
  bool program_read(uint32_t address, void* out, size_t size);
  bool program_write(uint32_t address, const void* data, size_t size);
  void set_breakpoint(uint32_t address, bool enabled);

  // --- Wiring ---
  void map(uint32_t base, uint32_t size, Peripheral& p);  // size multiple of 4 KiB
  void set_bkpt_handler(BkptHandler handler);
  // Level of a peripheral's interrupt line into the NVIC (level-sensitive).
  void set_irq_line(unsigned irq, bool level);
  // Pend an exception (2 NMI, 11 SVCall, 14 PendSV, 15 SysTick, 16+n IRQ n) as
  // if software or hardware had pended it.
  void pend_exception(unsigned exception_number);
  // The core clock (MCLK) in Hz; 32 MHz at construction. Changing it keeps
  // simulated time continuous.
  void set_core_clock_hz(uint32_t hz);
  uint32_t core_clock_hz() const;

  // --- Flash read timing ---
  // FlashTiming::Chip (the default) times flash reads by the read path the
  // chip's models last set; a machine without them has zero wait states.
  // FlashTiming::ZeroWait ignores the read path.
  void set_flash_timing(FlashTiming timing);
  FlashTiming flash_timing() const;
  // Called by the chip's models: SYSCTL's wait states, CPUSS's buffers.
  void set_flash_read_path(const FlashReadPath& path);
  const FlashReadPath& flash_read_path() const;
  // What the read path holds: the cache's lines, the newest in the low 16
  // bits (FlashLines::cache_lines), the prefetch buffer's line and the line
  // of the last instruction fetched, as lines of 8 bytes.
  struct FlashBuffers {
    uint64_t cache;
    uint32_t prefetched, fetched;
    bool operator==(const FlashBuffers&) const = default;
  };
  FlashBuffers flash_buffers() const;

  // --- Simulated-time events ---
  // Calls fn once simulated time reaches `time`, between two instructions.
  // Events at the same time run in the order they were scheduled.
  using EventId = uint64_t;
  EventId schedule_at(Picos time, std::function<void()> fn);
  EventId schedule_after_cycles(uint64_t cycles, std::function<void()> fn);
  // Calls fn just before the instruction with this retired count executes.
  EventId schedule_at_instruction(uint64_t count, std::function<void()> fn);
  void cancel(EventId id);

  // --- Faults and resets ---
  // Cause of the most recent fault (HardFault or lockup), empty if none since reset.
  std::string last_fault() const;
  // Called after AIRCR.SYSRESETREQ has reset the core, so that the board can
  // reset its peripherals too.
  void set_system_reset_handler(std::function<void()> handler);

  // --- Semihosting helpers ---
  // Stops the current run with Stop::Exit and this status (used by semihosting).
  void exit(int status);
  // Stops the current run with a diagnostic (used by models that detect misuse).
  void halt(Stop reason, uint32_t address, std::string message);
  // A setting the chip accepts but that looks wrong: kept, and printed once to
  // standard error with "vboard: warning: " before it. The run goes on.
  void warn(std::string message);
  const std::vector<std::string>& warnings() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vb
