// The kernel's costs in exact core cycles, measured on the virtual board with
// the workloads of tests/target/kernel/driven/BenchProgram.cpp:
//
//   preemptive switch     SysTick taken -> the next thread's first instruction,
//                         with 1, 2, 4 and 10 spinning threads, and with 2
//                         spinning beside 1, 4 and 8 sleeping ones
//   stack guard           the check of the outgoing thread's guard word (in
//                         PendSV; the tick's own switch has the same code)
//   OS_Suspend            call -> the other thread's first instruction, and
//                         the round trip back to the caller's return
//   OS_Signal, OS_Wait    uncontended, first instruction -> back at the caller
//   OS_AddThread          with 1, 3 and 9 threads in the ring
//   interrupts disabled   the longest PRIMASK stretch of each kernel function
//                         over a run that uses every operation
//
// Each figure twice: with the chip's flash read path (2 wait states at
// 80 MHz, prefetch and cache) and with zero wait states.
//
//   kernel_bench [PATH/kernel_bench.elf]
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Board.h"

namespace {

enum Scenario : uint32_t { kSwitch = 1, kSuspend = 2, kSemaphore = 3, kAdd = 4, kMix = 5, kSleepers = 6 };

constexpr uint64_t kSwitchSlice = 20000;  // BenchProgram's slice in SWITCH and SLEEPERS

constexpr uint64_t kBudget = 5'000'000;

constexpr uint32_t kPendSVException = 14, kSysTickException = 15;

// The flash timing of the boards measured now, and the rows measured with it.
vb::FlashTiming g_timing = vb::FlashTiming::Chip;
struct Row {
  std::string what, note;
  uint64_t cycles;
};
std::vector<Row> g_rows;

class BenchBoard {
 public:
  BenchBoard(const std::string& elf, uint32_t scenario, uint32_t parameter) {
    board_.machine().set_flash_timing(g_timing);
    std::string error;
    if (!board_.load_elf(elf, &error)) throw std::runtime_error(elf + ": " + error);
    if (!runTo(address("main"))) throw std::runtime_error("main not reached");
    board_.write_symbol<uint32_t>("scenario", scenario);
    board_.write_symbol<uint32_t>("scenarioParameter", parameter);
  }

  uint32_t address(const std::string& name) const { return board_.symbol_address(name); }
  uint64_t cycles() const { return board_.cycles(); }
  uint32_t reg(unsigned n) { return board_.machine().reg(n); }
  unsigned exception() { return reg(vb::XPSR) & 0x3F; }

  bool runTo(uint32_t pc) {
    board_.machine().set_breakpoint(pc, true);
    const vb::StopInfo stop = board_.run_cycles(kBudget);
    board_.machine().set_breakpoint(pc, false);
    return stop.reason == vb::Stop::Breakpoint;
  }
  void step() { board_.machine().step(); }
  void runFor(uint64_t cycles) { board_.run_cycles(cycles); }

  // Cycles from `function`'s first instruction until it returns to its caller.
  uint64_t callCost(const std::string& function) {
    if (!runTo(address(function))) throw std::runtime_error(function + " not reached");
    const uint64_t start = cycles();
    if (!runTo(reg(vb::LR) & ~1u)) throw std::runtime_error(function + " did not return");
    return cycles() - start;
  }

  // Steps until the core is back in Thread mode after an exception; returns the cycle.
  uint64_t stepUntilThreadMode() {
    do step();
    while (exception() != 0);
    return cycles();
  }

  std::optional<vb::ElfSymbol> symbol(const std::string& name) const { return board_.symbol(name); }

 private:
  vb::Board board_;
};

void row(const char* what, uint64_t cycles, const char* note = "") { g_rows.push_back({what, note, cycles}); }

// From the cycle SysTick is taken to the first instruction of the next
// thread, a few slices after the launch (every sleeper asleep by then).
void measureSwitch(const std::string& elf, uint32_t scenario, uint32_t parameter, const std::string& what) {
  BenchBoard b(elf, scenario, parameter);
  const uint32_t spin = b.address("_ZN6driven11spinForeverEv");
  if (!b.runTo(spin)) throw std::runtime_error("no thread started");
  b.runFor(4 * kSwitchSlice);
  uint64_t taken;
  do {
    taken = b.cycles();
    b.step();
  } while (b.exception() != kSysTickException);
  uint64_t pendSvStart = 0;
  do {
    b.step();
    if (pendSvStart == 0 && b.exception() == kPendSVException) pendSvStart = b.cycles();
  } while (b.exception() != 0);
  row(("preemptive switch, " + what).c_str(), b.cycles() - taken, pendSvStart ? "through PendSV" : "");
}

void measureSwitches(const std::string& elf) {
  for (uint32_t threads : {1u, 2u, 4u, 10u})
    measureSwitch(elf, kSwitch, threads, std::to_string(threads) + " thread(s), none asleep");
  for (uint32_t sleepers : {1u, 4u, 8u})
    measureSwitch(elf, kSleepers, sleepers, "2 threads and " + std::to_string(sleepers) + " asleep");
  BenchBoard b(elf, kSuspend, 0);
  if (!b.runTo(b.address("stackGuardCheck"))) throw std::runtime_error("no switch");
  const uint64_t start = b.cycles();
  if (!b.runTo(b.address("stackGuardChecked"))) throw std::runtime_error("the guard check did not end");
  row("stack guard check (in every switch)", b.cycles() - start);
}

void measureSuspend(const std::string& elf) {
  BenchBoard b(elf, kSuspend, 0);
  const uint32_t suspend = b.address("OS_Suspend");
  if (!b.runTo(suspend)) throw std::runtime_error("OS_Suspend not reached");
  const uint32_t back = b.reg(vb::LR) & ~1u;
  const uint64_t start = b.cycles();
  do b.step();
  while (b.exception() == 0);
  row("OS_Suspend -> the other thread runs", b.stepUntilThreadMode() - start);
  b.runTo(suspend);  // the other thread gives the processor back
  b.runTo(back);
  row("OS_Suspend round trip (two threads)", b.cycles() - start, "call -> return, the other suspending once");
}

void measureSemaphore(const std::string& elf) {
  BenchBoard b(elf, kSemaphore, 0);
  const uint64_t signal = b.callCost("OS_Signal");
  const uint64_t wait = b.callCost("OS_Wait");
  row("OS_Signal (uncontended)", signal);
  row("OS_Wait (a unit is there)", wait);
  row("OS_Wait + OS_Signal", signal + wait);
}

void measureAdd(const std::string& elf) {
  for (uint32_t threads : {1u, 3u, 9u}) {
    BenchBoard b(elf, kAdd, threads);
    if (!b.runTo(b.address("sweepWindowStart"))) throw std::runtime_error("fill not done");
    const std::string what = "OS_AddThread, " + std::to_string(threads) + " thread(s) in the ring";
    row(what.c_str(), b.callCost("OS_AddThread"));
  }
}

// The longest stretch with PRIMASK set, per kernel function that set it.
void measureDisabledWindows(const std::string& elf) {
  static const char* const kFunctions[] = {
      "PendSV_Handler", "SysTick_Handler", "endRunningThread", "OS_Suspend", "OS_Sleep", "OS_Wait", "OS_bWait",      "OS_Signal",    "OS_AddThread",
      "OS_Fifo_Put",    "OS_Fifo_Get",      "OS_MailBox_Send", "OS_MailBox_Recv", "_ZN2kt5Trace3addEm", "_ZN12_GLOBAL__N_112payOwedTicksEv"};
  BenchBoard b(elf, kMix, 0);
  if (!b.runTo(b.address("_ZN12_GLOBAL__N_111mixProducerEv"))) throw std::runtime_error("mix not started");
  const auto owner = [&](uint32_t pc) -> std::string {
    for (const char* name : kFunctions) {
      const auto s = b.symbol(name);
      if (s && pc >= s->address && pc < s->address + s->size) return name;
    }
    char where[32];
    std::snprintf(where, sizeof where, "code at 0x%04X", pc);
    return where;
  };
  // A stretch opened by a mask primitive belongs to the function that called it.
  const auto primitive = [&](uint32_t pc) {
    for (const char* name : {"StartCritical", "OSDisableInterrupts"}) {
      const auto s = b.symbol(name);
      if (s && pc >= s->address && pc < s->address + s->size) return true;
    }
    return false;
  };
  std::map<std::string, uint64_t> longest;
  std::string current;
  uint64_t since = 0;
  const uint64_t end = b.cycles() + 1'500'000;
  while (b.cycles() < end) {
    const uint32_t pc = b.reg(vb::PC), lr = b.reg(vb::LR);
    const bool wasMasked = b.reg(vb::PRIMASK) != 0;
    b.step();
    const bool masked = b.reg(vb::PRIMASK) != 0;
    if (!wasMasked && masked) {
      current = owner(primitive(pc) ? lr & ~1u : pc);
      since = b.cycles();
    } else if (wasMasked && !masked) {
      uint64_t& worst = longest[current];
      if (b.cycles() - since > worst) worst = b.cycles() - since;
    }
  }
  uint64_t overall = 0;
  for (const auto& [function, cycles] : longest) {
    row(("interrupts disabled in " + function).c_str(), cycles);
    if (cycles > overall) overall = cycles;
  }
  row("longest interrupts-disabled stretch", overall, "goal <= 64");
}

}  // namespace

std::vector<Row> measureAll(const std::string& elf, vb::FlashTiming timing) {
  g_timing = timing;
  g_rows.clear();
  measureSwitches(elf);
  measureSuspend(elf);
  measureSemaphore(elf);
  measureAdd(elf);
  measureDisabledWindows(elf);
  return g_rows;
}

// The rows of both timings side by side, in the order the chip's run gave them.
void print(const std::vector<Row>& chip, const std::vector<Row>& zero_wait) {
  std::printf("%-52s %10s %10s\n", "kernel operation (cycles)", "chip flash", "zero wait");
  for (const Row& r : chip) {
    auto other = std::find_if(zero_wait.begin(), zero_wait.end(), [&](const Row& z) { return z.what == r.what; });
    const std::string zero = other == zero_wait.end() ? "-" : std::to_string(other->cycles);
    std::printf("%-52s %10llu %10s  %s\n", r.what.c_str(), static_cast<unsigned long long>(r.cycles), zero.c_str(),
                r.note.c_str());
  }
}

int main(int argc, char** argv) {
  const std::string elf = argc > 1 ? argv[1] : KERNEL_BENCH_ELF;
  try {
    const std::vector<Row> chip = measureAll(elf, vb::FlashTiming::Chip);
    print(chip, measureAll(elf, vb::FlashTiming::ZeroWait));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kernel_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
