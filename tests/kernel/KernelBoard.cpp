/*
 * Drives a kernel program on an emulated board and judges the kernel's tables from outside it. A
 * KernelBoard loads the program, startScenario brings it to main and sets its inputs, and the run
 * functions then move it from breakpoint to breakpoint. Between runs, state() copies the tables
 * out of the board's memory into a KernelState. The checks work on that copy alone and return
 * text, empty when nothing is wrong, so the caller decides how to fail.
 */
#include "KernelBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace kernel_test {
namespace {

// Row n is found by this stride, so it must equal the row size of the kernel's own `stacks`.
constexpr uint32_t kStackWords = 128, kStackBytes = kStackWords * 4, kContextBytes = CONTEXT_SIZE;
constexpr uint16_t kBxLr = 0x4770;

std::string hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

// ---- KernelState ------------------------------------------------------------

int KernelState::slotOf(uint32_t tcbAddress) const {
  if (tcbAddress < tcbsAddress) return -1;
  const uint32_t offset = tcbAddress - tcbsAddress;
  // An address inside a block is no slot either: with 28-byte blocks, offset 56 is slot 2 but
  // offset 60 gives -1.
  if (offset % sizeof(Tcb) != 0 || offset / sizeof(Tcb) >= kMaxThreads) return -1;
  return static_cast<int>(offset / sizeof(Tcb));
}

std::vector<int> KernelState::ringFrom(int slot) const {
  std::vector<int> ring;
  int at = slot;
  do {
    ring.push_back(at);
    at = slotOf(tcbs[at].Next);
    if (at < 0) return {};
  } while (at != slot && ring.size() < kMaxThreads);
  // A chain can loop without returning to its start, as 0, 1, 2, 1, 2 does; the step limit ends
  // that walk and the result is empty.
  return at == slot ? ring : std::vector<int>{};
}

// The sixteen saved words of a thread that is not running lie in its own row.
bool savedContextInRow(const KernelState& s, int slot) {
  const uint32_t row = s.stacksAddress + slot * kStackBytes;
  // The stack grows down, so the saved pointer is the context's lowest address and the whole
  // context must fit above it: with 64 bytes saved in a 512-byte row, offset 448 passes and 452
  // fails.
  return s.tcbs[slot].stackPointer >= row && s.tcbs[slot].stackPointer + kContextBytes <= row + kStackBytes;
}

std::vector<std::string> invariantProblems(const KernelState& s) {
  std::vector<std::string> problems;
  std::set<int> inUse;
  std::set<uint32_t> ids;
  for (int n = 0; n < int(kMaxThreads); n++) {
    // Id 0 marks a free slot, whose other fields are not checked.
    if (s.tcbs[n].Id == 0) continue;
    inUse.insert(n);
    if (!ids.insert(s.tcbs[n].Id).second) problems.push_back("Id " + std::to_string(s.tcbs[n].Id) + " twice");
    if (s.tcbs[n].Id > s.threadId) problems.push_back("Id above ThreadId in slot " + std::to_string(n));
  }
  const int running = s.slotOf(s.runPt);
  // If RunPt names no slot in use, the walk starts at the lowest one that is; with none in use the
  // ring stays empty, which matches.
  const int start = running >= 0 && s.tcbs[running].Id != 0 ? running : (inUse.empty() ? -1 : *inUse.begin());
  const std::vector<int> ring = start >= 0 ? s.ringFrom(start) : std::vector<int>{};
  const std::set<int> ringSet(ring.begin(), ring.end());
  if (ringSet != inUse || ring.size() != ringSet.size()) problems.push_back("the ring is not the slots in use");
  if (s.numThread != inUse.size())
    problems.push_back("NumThread " + std::to_string(s.numThread) + " with " + std::to_string(inUse.size()) + " in use");
  for (int n : inUse) {
    // The running thread is left out because its live stack pointer is in the processor, not in
    // its block.
    if (n != running && !savedContextInRow(s, n))
      problems.push_back("slot " + std::to_string(n) + " saved SP " + hex(s.tcbs[n].stackPointer) + " outside its row");
  }
  return problems;
}

// Expects RunPt to name the incoming thread already, and reports only the first obstacle found;
// the slot test comes first because the others index the table with it.
std::string resumeProblem(const KernelState& s) {
  const int running = s.slotOf(s.runPt);
  if (running < 0) return "RunPt " + hex(s.runPt) + " is not a slot";
  const Tcb& t = s.tcbs[running];
  if (t.Id == 0) return "resumes the ended slot " + std::to_string(running);
  if (t.Sleep != 0) return "resumes slot " + std::to_string(running) + " sleeping " + std::to_string(t.Sleep);
  if (t.BlockPt != 0) return "resumes a blocked slot " + std::to_string(running);
  if (s.ringFrom(running).empty()) return "resumes slot " + std::to_string(running) + " outside the ring";
  return "";
}

// ---- KernelBoard -----------------------------------------------------------------

KernelBoard::KernelBoard(const std::string& program) {
  const std::string path = std::string(KERNEL_ELF_DIR) + "/" + program + ".elf";
  std::string error;
  if (!board.load_elf(path, &error)) ADD_FAILURE() << "cannot load " << path << ": " << error;
}

void KernelBoard::startScenario(uint32_t scenario, uint32_t parameter) {
  // The program's start-up code initialises variables before main, so values written earlier could
  // be lost.
  ASSERT_TRUE(runTo("main", 1'000'000)) << "the program never reached main";
  board.write_symbol<uint32_t>("scenario", scenario);
  if (board.symbol("scenarioParameter")) board.write_symbol<uint32_t>("scenarioParameter", parameter);
}

bool KernelBoard::runTo(const std::string& symbol, uint64_t cycles) {
  const uint32_t target = address(symbol);
  return runWithBreakpoints({target}, cycles, [](uint32_t) { return false; });
}

bool KernelBoard::runWithBreakpoints(const std::vector<uint32_t>& addresses, uint64_t cycles,
                                     const std::function<bool(uint32_t)>& onStop) {
  for (uint32_t a : addresses) board.machine().set_breakpoint(a, true);
  const uint64_t deadline = board.cycles() + cycles;
  bool stoppedEarly = false;
  while (board.cycles() < deadline) {
    // Each resume gets only what is left: after a stop at 300 of 1000 cycles, the next run may
    // take 700.
    const vb::StopInfo stop = board.run_cycles(deadline - board.cycles());
    if (stop.reason != vb::Stop::Breakpoint) {
      // Running out of cycles is an ordinary end; any other stop fails the test.
      if (stop.reason != vb::Stop::Limit) ADD_FAILURE() << "the run stopped: " << stop.message;
      break;
    }
    if (!onStop(stop.address)) {
      stoppedEarly = true;
      break;
    }
  }
  // Cleared however the loop ended, so that a later run does not stop at them.
  for (uint32_t a : addresses) board.machine().set_breakpoint(a, false);
  return stoppedEarly;
}

uint32_t KernelBoard::word(uint32_t address) {
  uint32_t value = 0;
  EXPECT_TRUE(board.read_memory(address, &value, sizeof value)) << hex(address);
  return value;
}

KernelState KernelBoard::state() {
  KernelState s{};
  s.tcbsAddress = address("tcbs");
  s.stacksAddress = address("stacks");
  board.read_memory(s.tcbsAddress, s.tcbs.data(), sizeof s.tcbs);
  s.runPt = symbolWord("RunPt");
  s.numThread = symbolWord("NumThread");
  s.threadId = symbolWord("ThreadId");
  return s;
}

uint32_t KernelBoard::pendSvExit() { return address("pendSvSwitchExit"); }

std::vector<uint32_t> KernelBoard::withSwitchExits(std::vector<uint32_t> others) {
  others.push_back(pendSvExit());
  return others;
}

bool KernelBoard::pcInside(const std::string& symbol) {
  const std::optional<vb::ElfSymbol> function = board.symbol(symbol);
  const uint32_t pc = board.machine().reg(vb::PC);
  // A symbol with size 0 still covers one 2-byte Thumb instruction.
  return function && pc >= function->address && pc < function->address + std::max<uint32_t>(function->size, 2);
}

}  // namespace kernel_test
