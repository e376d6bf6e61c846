// The kernel at work, read from target memory through the ELF's symbols (the
// debugger's view: no side effects): every thread's identifier, state, share
// of the processor and stack high-water mark, and the periodic task's jitter.
//
// The thread control block's layout is the kernel's own (osasm_layout.h),
// named in TcbLayout; its size is the ELF size of `tcbs` over the slots, so a
// block that grows by trailing words is still read right. The kernel's waits spin: a waiting
// thread stays in the ring, switched out inside OS_Wait (or the
// OS_Suspend it calls), with the semaphore's address in a callee-saved
// register or pushed by OS_Wait's callee; the view names the object found there.
// Stack high-water marks read the kernel's paint: word j of a row starts as
// 0xFFFF0000 + j.
// Processor shares are sampled: sample() notes which thread runs (or that a
// handler does) and the front end calls it at irregular board-time intervals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Board.h"
#include "kernel/osasm_layout.h"

namespace vb::web {

struct TcbLayout {
  static constexpr uint32_t kStackPointer = TCB_STACKPOINTER, kId = TCB_ID, kNext = TCB_NEXT, kBlockPt = TCB_BLOCKPT,
                            kSleep = TCB_SLEEP;
  static constexpr uint32_t kEnded = 0xFFFFFFFF;  // Sleep of a thread that has ended
  // The saved context from the stack pointer up: R8-R11, R4-R7, R0-R3, R12, LR, PC, xPSR.
  static constexpr uint32_t kSavedR4 = CONTEXT_R4, kSavedLr = CONTEXT_HW_FRAME + FRAME_LR,
                            kSavedPc = CONTEXT_HW_FRAME + FRAME_PC, kContextBytes = CONTEXT_SIZE;
};

class KernelView {
 public:
  static constexpr unsigned kSlots = MAX_THREADS;
  static constexpr unsigned kStackWords = 128;

  // Nothing when the program has no such kernel (no `tcbs`, `RunPt` or `stacks`).
  static std::optional<KernelView> of(Board& board);

  // Notes who has the processor now.
  void sample();
  // Threads, shares over the last one or two windows of samples, jitter.
  nlohmann::json read();

 private:
  explicit KernelView(Board& board) : board_(board) {}
  uint32_t word(uint32_t address) const;
  std::string state_of(uint32_t tcb, bool running) const;
  std::optional<std::string> semaphore_waited(uint32_t stack_pointer) const;
  unsigned stack_high_water(unsigned slot) const;
  void add_jitter(nlohmann::json& view) const;

  Board& board_;
  uint32_t tcbs_ = 0, tcb_bytes_ = 0, run_pt_ = 0, stacks_ = 0, stack_bytes_ = 0;
  std::optional<ElfSymbol> max_jitter_, histogram_;
  // Samples by slot, and kSlots for handlers, in the current and the last window.
  static constexpr uint64_t kWindowSamples = 4000;
  std::array<uint64_t, kSlots + 1> window_{}, last_window_{};
  uint64_t samples_in_window_ = 0;
};

}  // namespace vb::web
