// The threads' stack margins under the application's heaviest console and
// button use, measured by stepping the core (see StackProfile.h):
//
//   handlers   each handler's deepest use and its priority
//   threads    each thread's own deepest use, the deepest nesting of handlers
//              that can land on it, and their sum against the 128-word row
//
// Handlers of one priority cannot preempt each other, so the deepest nesting
// is the sum, over the priority levels in use, of the deepest handler of each
// level. SysTick and PendSV count as one level: SysTick cannot preempt
// PendSV, because PendSV is pended only by SysTick itself (and runs right
// after it) or by a call that restarts the slice (OS_Suspend, OS_Sleep,
// OS_Kill), so it always finishes a whole slice before the next tick; and
// PendSV, the lowest, preempts nothing. Every handler can land on every
// thread.
//
// The workload, after the first prompt, with the lidar at 1000 mm and the
// measurement run going on: "123 l=" every 25 ms for 2 s (the LCD shared by
// the interpreter and Display), ten-digit numbers printed, "robot" every
// 150 ms for 1 s (the button task in the interpreter thread, each adding a
// status page), presses of S2 landing on those pages, and the reports
// "lab2" and "jitter". Everything is simulated and exact.
//
//   stack_bench [APPLICATION.elf]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Board.h"
#include "StackProfile.h"

namespace {

using stackbench::HandlerUse;
using stackbench::StackProfile;

constexpr uint64_t kCyclesPerMs = 80'000;
constexpr uint32_t kRowWords = 128;
constexpr double kGoalPercent = 75;
constexpr double kLidarMm = 1000;
constexpr uint64_t kPromptBudgetMs = 4'000;
constexpr vb::Picos kHold = 10 * vb::kPicosPerMs;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "stack_bench: %s\n", why.c_str());
  std::exit(1);
}

class Workload {
 public:
  Workload(vb::Board& board, StackProfile& profile) : board_(board), profile_(profile) {}

  void runMs(uint64_t ms) {
    std::string why;
    if (!profile_.run(ms * kCyclesPerMs, &why)) fail("the application stopped: " + why);
  }
  void untilPrompt() {
    const size_t seen = board_.console_output().size();
    for (uint64_t ms = 0; ms < kPromptBudgetMs; ms++) {
      runMs(1);
      if (board_.console_output().find("\n\r>", seen) != std::string::npos) return;
    }
    fail("no prompt");
  }
  // `line` every `periodMs` for `forMs`.
  void repeat(const std::string& line, uint64_t periodMs, uint64_t forMs) {
    for (uint64_t at = 0; at < forMs; at += periodMs) {
      board_.type(line + "\r");
      runMs(periodMs);
    }
  }
  void command(const std::string& line) {
    board_.type(line + "\r");
    untilPrompt();
  }
  void pressS2() {
    board_.launchpad().s2().press_at(board_.now());
    board_.launchpad().s2().release_at(board_.now() + kHold);
  }

 private:
  vb::Board& board_;
  StackProfile& profile_;
};

void heaviestUse(Workload& work) {
  work.untilPrompt();
  work.repeat("123 l=", 25, 2'000);
  work.command("4294967295 = -2147483648 = 4294967295 l= 4294967295 l= 4294967295 l=");
  for (int i = 0; i < 7; i++) {
    work.command("robot");
    work.runMs(60);
    work.pressS2();
    work.runMs(90);
  }
  work.runMs(500);
  work.command("lab2");
  work.command("jitter");
  work.runMs(200);
}

constexpr uint32_t kSysTickLevel = 2, kPendSvLevel = 3;

// Handlers of one level cannot nest: the deepest of each level, summed.
uint32_t deepestNestingBytes(const std::map<uint32_t, HandlerUse>& handlers) {
  std::map<uint32_t, uint32_t> byLevel;
  for (const auto& [exception, use] : handlers) {
    const uint32_t level = use.priority == kPendSvLevel ? kSysTickLevel : use.priority;
    byLevel[level] = std::max(byLevel[level], use.bytes);
  }
  uint32_t sum = 0;
  for (const auto& [level, bytes] : byLevel) sum += bytes;
  return sum;
}

void report(StackProfile& profile) {
  const std::map<uint32_t, HandlerUse> handlers = profile.handlers();
  std::printf("handlers  deepest use on a thread's row, its exception frame included\n");
  std::printf("  %-22s %8s %6s\n", "handler", "priority", "words");
  for (const auto& [exception, use] : handlers)
    std::printf("  %-22s %8u %6u\n", use.name.c_str(), use.priority, use.bytes / 4);
  const uint32_t nesting = deepestNestingBytes(handlers) / 4;
  std::printf("  deepest nesting, the deepest handler of each level (SysTick and PendSV one level): %u words\n",
              nesting);

  std::printf("threads   own deepest use + deepest handler nesting, words of %u (goal <= %.0f %%)\n", kRowWords,
              kGoalPercent);
  std::printf("  %-4s %-14s %5s %8s %9s %7s  %-8s %s\n", "slot", "thread", "own", "nesting", "composed", "of row",
              "goal", "deepest in");
  bool allMet = true;
  for (const auto& [slot, bytes] : profile.thread_bytes()) {
    const uint32_t own = bytes / 4, composed = own + nesting;
    const double percent = 100.0 * composed / kRowWords;
    const bool met = percent <= kGoalPercent;
    allMet = allMet && met;
    const auto name = profile.thread_names().find(slot);
    std::printf("  %-4u %-14s %5u %8u %9u %6.1f%%  %-8s %s\n", slot,
                name == profile.thread_names().end() ? "?" : name->second.c_str(), own, nesting, composed, percent,
                met ? "met" : "NOT MET", profile.deepest_function(slot).c_str());
  }
  std::printf("  goal %s for every thread\n", allMet ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
  std::string elf = STACK_BENCH_ELF;
  if (argc == 2 && argv[1][0] != '-') {
    elf = argv[1];
  } else if (argc != 1) {
    fail("usage: stack_bench [APPLICATION.elf]");
  }
  vb::Board board;
  std::string error;
  if (!board.load_elf(elf, &error)) fail(elf + ": " + error);
  board.lidar().set_distance(kLidarMm);
  std::printf("Stack benchmark: %s under \"l=\" floods, ten-digit numbers, \"robot\" and S2 pages\n", elf.c_str());
  StackProfile profile(board);
  Workload work(board, profile);
  heaviestUse(work);
  report(profile);
  return 0;
}
