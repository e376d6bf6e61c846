// A board running one of the kernel's driven programs (tests/target/kernel/
// driven), with the kernel's tables read back from memory and the checks of
// its invariants that every host-side kernel test uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Board.h"
#include "kernel/osasm_layout.h"

namespace kernel_test {

constexpr uint32_t kMaxThreads = MAX_THREADS;
constexpr uint32_t kEnded = 0xFFFFFFFFu;
constexpr unsigned kPendSV = 14, kSysTick = 15;
constexpr unsigned kTestIrq = 3;  // the driven programs' own interrupt
constexpr uint32_t kQuietSlice = 1048575;

// TCB_t as it lies in memory, where the kernel's layout puts its fields.
struct Tcb {
  uint32_t stackPointer, Id, Next, Priority, BlockPt, Sleep, Pid;
};
static_assert(sizeof(Tcb) == TCB_WORDS * 4 && offsetof(Tcb, stackPointer) == TCB_STACKPOINTER &&
              offsetof(Tcb, Id) == TCB_ID && offsetof(Tcb, Next) == TCB_NEXT && offsetof(Tcb, BlockPt) == TCB_BLOCKPT &&
              offsetof(Tcb, Sleep) == TCB_SLEEP);

// The kernel's tables at one moment.
struct KernelState {
  std::array<Tcb, kMaxThreads> tcbs;
  uint32_t tcbsAddress, stacksAddress;
  uint32_t runPt, numThread, threadId;

  int slotOf(uint32_t tcbAddress) const;  // -1 if not a slot
  // Slots around the ring from `slot`, stopping when it closes or after
  // kMaxThreads steps; empty if a link leaves the table.
  std::vector<int> ringFrom(int slot) const;
};

// Descriptions of every broken invariant, empty when all hold: the ring holds
// exactly the slots in use, NumThread counts them, identifiers are distinct
// and not above ThreadId, each saved stack pointer lies in its own row.
std::vector<std::string> invariantProblems(const KernelState& state);

// Why the thread PendSV is about to resume may not be resumed, or "".
std::string resumeProblem(const KernelState& state);

class KernelBoard {
 public:
  // Loads <program>.elf from the kernel's test build; fails the test if absent.
  explicit KernelBoard(const std::string& program);

  // Runs to main, where the program reads its scenario, and writes it.
  void startScenario(uint32_t scenario, uint32_t parameter);

  // Runs until `symbol` is about to execute, at most `cycles`; true if reached.
  bool runTo(const std::string& symbol, uint64_t cycles);

  // Runs for at most `cycles`, calling onStop(pc) at each breakpoint in
  // `addresses`; stops early when onStop returns false. True if it did.
  bool runWithBreakpoints(const std::vector<uint32_t>& addresses, uint64_t cycles,
                          const std::function<bool(uint32_t)>& onStop);

  KernelState state();
  uint32_t word(uint32_t address);
  uint32_t symbolWord(const std::string& name) { return word(board.symbol_address(name)); }
  uint32_t address(const std::string& symbol) { return board.symbol_address(symbol); }
  // The address of PendSV_Handler's final BX LR: the resumed thread is RunPt.
  uint32_t pendSvExit();
  // `others` and the place every switch ends, about to resume RunPt: PendSV's exit.
  std::vector<uint32_t> withSwitchExits(std::vector<uint32_t> others = {});
  // True if the PC lies inside the function `symbol`.
  bool pcInside(const std::string& symbol);

  vb::Board board;
};

}  // namespace kernel_test
