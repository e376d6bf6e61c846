// The application's 10 s measurement run on the virtual board, measured:
//
//   memory       flash and RAM of the ELF against the chip's 128 KB / 32 KB
//   speed        wall time of reset -> end of the run, and of the run alone,
//                on fresh boards (best of --repeat), and the real-time factor
//   run          ChecksWork, MaxJitter and the jitter histogram at the end
//   shares       exact cycles of every thread and handler over the run, and
//                the kernel's own share: the tick and switch handlers, the
//                gate, and kernel code run by threads (waits that spin and
//                suspend, FIFO and mailbox calls)
//   stacks       the high-water mark of every thread slot, from the pattern
//                the kernel fills unused stack words with
//
// The run is the one a user sees: launch, a press of S2 at 5 s and the
// console command "lab2" at 6 s; the lidar sits at 1000 mm, the infrared
// sensor at its default distance. Everything but wall time is exact and the
// same on every machine. The speed, run and shares are measured twice: with
// the chip's flash read path (2 wait states at 80 MHz, prefetch and cache)
// and with zero wait states.
//
//   app_bench [--repeat N] [--speed-only] [APPLICATION.elf]
//   (--speed-only: the memory and speed lines alone, with the chip's flash timing)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Board.h"
#include "CycleProfile.h"
#include "MapFile.h"
#include "kernel/osasm_layout.h"

namespace {

using appbench::CycleProfile;

constexpr uint64_t kCyclesPerMs = 80'000;
constexpr uint64_t kRunMs = 10'000;
constexpr uint64_t kPressAtMs = 5'000, kTypeAtMs = 6'000;
constexpr vb::Picos kHold = 10 * vb::kPicosPerMs;
constexpr uint64_t kLaunchBudgetCycles = 10ull * 80'000'000;
constexpr uint32_t kFlashBytes = 0x20000, kSramBytes = 0x8000, kSramBase = 0x20200000;
constexpr uint32_t kThreads = MAX_THREADS, kStackWords = 128, kTcbWords = TCB_WORDS, kJitterCells = 64;
constexpr uint32_t kFillBase = 0xFFFF0000;  // stack word j holds kFillBase + j until used
constexpr double kLidarMm = 1000;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "app_bench: %s\n", why.c_str());
  std::exit(1);
}

void load(vb::Board& board, const std::string& elf, vb::FlashTiming timing) {
  board.machine().set_flash_timing(timing);
  std::string error;
  if (!board.load_elf(elf, &error)) fail(elf + ": " + error);
  board.lidar().set_distance(kLidarMm);
}

// Runs to the first instruction of StartOS: the kernel's launch.
void runToLaunch(vb::Board& board) {
  const uint32_t start_os = board.symbol_address("StartOS");
  board.machine().set_breakpoint(start_os, true);
  const vb::StopInfo stop = board.run_cycles(kLaunchBudgetCycles);
  board.machine().set_breakpoint(start_os, false);
  if (stop.reason != vb::Stop::Breakpoint) fail("the kernel never launched: " + stop.message);
}

// The run after launch, in the user's steps; `advance` runs the board for a
// number of cycles (fast or profiled).
template <typename Advance>
void measurementRun(vb::Board& board, Advance advance) {
  advance(kPressAtMs * kCyclesPerMs);
  board.launchpad().s2().press_at(board.now());
  board.launchpad().s2().release_at(board.now() + kHold);
  advance((kTypeAtMs - kPressAtMs) * kCyclesPerMs);
  board.type("lab2\r");
  advance((kRunMs - kTypeAtMs) * kCyclesPerMs);
}

void fastAdvance(vb::Board& board, uint64_t cycles) {
  const vb::StopInfo stop = board.run_cycles(cycles);
  if (stop.reason != vb::Stop::Limit) fail("the application stopped: " + stop.message);
}

// ---- memory ------------------------------------------------------------------

void reportMemory(vb::Board& board) {
  const uint32_t data = board.symbol_address("__data_end__") - board.symbol_address("__data_start__");
  const uint32_t flash = board.symbol_address("__data_load__") + data;
  const uint32_t ram = board.symbol_address("__bss_end__") - kSramBase + board.symbol_address("__main_stack_size");
  std::printf("memory   flash %6u B of %u (%.1f %%), RAM %6u B of %u (%.1f %%, with the 512-byte main stack)\n",
              flash, kFlashBytes, 100.0 * flash / kFlashBytes, ram, kSramBytes, 100.0 * ram / kSramBytes);
}

// ---- speed -------------------------------------------------------------------

// The best reset-to-end time and, on its own, the best time of the 10 s run
// after the launch (with the instructions each ran: the same on every repeat).
struct Speed {
  double whole_wall = 1e9, run_wall = 1e9, whole_simulated = 0;
  uint64_t instructions = 0, run_instructions = 0;
};

Speed measureSpeed(const std::string& elf, int repeat, vb::FlashTiming timing) {
  Speed best;
  for (int i = 0; i < repeat; i++) {
    vb::Board board;
    load(board, elf, timing);
    const auto start = std::chrono::steady_clock::now();
    runToLaunch(board);
    const auto launched = std::chrono::steady_clock::now();
    const uint64_t launch_instructions = board.instructions();
    measurementRun(board, [&](uint64_t cycles) { fastAdvance(board, cycles); });
    const auto end = std::chrono::steady_clock::now();
    const double whole = std::chrono::duration<double>(end - start).count();
    const double run = std::chrono::duration<double>(end - launched).count();
    if (whole < best.whole_wall) {
      best.whole_wall = whole;
      best.whole_simulated = double(board.now()) / (1000.0 * double(vb::kPicosPerMs));
      best.instructions = board.instructions();
    }
    if (run < best.run_wall) {
      best.run_wall = run;
      best.run_instructions = board.instructions() - launch_instructions;
    }
  }
  return best;
}

void reportSpeed(const Speed& s, int repeat) {
  constexpr double kGoalSeconds = 4;
  std::printf("speed    reset -> end of run: %.2f s simulated in %.2f s wall, x%.2f real time, %.0f MIPS (best of %d)\n",
              s.whole_simulated, s.whole_wall, s.whole_simulated / s.whole_wall, s.instructions / s.whole_wall / 1e6,
              repeat);
  std::printf("         the 10 s run alone: %.2f s wall, x%.2f real time, %.0f MIPS (goal <= %.0f s: %s)\n", s.run_wall,
              double(kRunMs) / 1000 / s.run_wall, s.run_instructions / s.run_wall / 1e6, kGoalSeconds,
              s.run_wall <= kGoalSeconds ? "met" : "NOT met");
}

// ---- the run's own figures ---------------------------------------------------

void reportRun(vb::Board& board, uint64_t virus_cycles, uint64_t total_cycles) {
  constexpr uint32_t kJitterGoal = 64;
  const uint32_t max_jitter = board.read_symbol<uint32_t>("MaxJitter");
  std::printf("run      FilterWork %u, ChecksWork %u (VirusDetector had %.2f %% of the processor), DataLost %u\n",
              board.read_symbol<uint32_t>("FilterWork"), board.read_symbol<uint32_t>("ChecksWork"),
              100.0 * virus_cycles / total_cycles, board.read_symbol<uint32_t>("DataLost"));
  std::printf("         MaxJitter %u cycles (goal < %u: %s); histogram, jitter:count:", max_jitter, kJitterGoal,
              max_jitter < kJitterGoal ? "met" : "NOT met");
  uint32_t cells[kJitterCells];
  board.read_memory(board.symbol_address("JitterHistogram"), cells, sizeof cells);
  for (uint32_t j = 0; j < kJitterCells; j++) {
    if (cells[j] != 0) std::printf(" %u:%u", j, cells[j]);
  }
  std::printf("\n");
}

// ---- processor shares ----------------------------------------------------------

struct Shares {
  std::map<std::string, uint64_t> by_context, kernel_in_context;
  uint64_t kernel = 0, dispatch = 0, total = 0, virus = 0;
};

bool isKernelHandler(const std::string& context) {
  return context == "handler SysTick_Handler" || context == "handler PendSV_Handler" || context == "handler SVC_Handler";
}

Shares tally(const CycleProfile& profile) {
  Shares s;
  s.total = profile.total_cycles();
  for (const appbench::Charge& c : profile.charges()) {
    s.by_context[c.context] += c.cycles;
    const bool kernel = isKernelHandler(c.context) || (c.context.starts_with("thread ") &&
                                                       CycleProfile::is_kernel_module(c.module));
    if (kernel) {
      s.kernel += c.cycles;
      s.kernel_in_context[c.context] += c.cycles;
    } else if (c.context.starts_with("handler ") && CycleProfile::is_kernel_module(c.module)) {
      s.dispatch += c.cycles;
    }
  }
  s.virus = s.by_context["thread VirusDetector"];
  return s;
}

void reportShares(const Shares& s) {
  constexpr double kKernelGoalPercent = 1.0;
  std::vector<std::pair<std::string, uint64_t>> rows(s.by_context.begin(), s.by_context.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::printf("shares   exact cycles over the run (%llu cycles)\n", (unsigned long long)s.total);
  std::printf("         %-34s %12s %9s %14s\n", "context", "cycles", "share", "in the kernel");
  for (const auto& [context, cycles] : rows) {
    const auto kernel = s.kernel_in_context.find(context);
    std::printf("         %-34s %12llu %8.3f%% %14llu\n", context.c_str(), (unsigned long long)cycles,
                100.0 * cycles / s.total,
                (unsigned long long)(kernel == s.kernel_in_context.end() ? 0 : kernel->second));
  }
  const double kernel_percent = 100.0 * s.kernel / s.total;
  std::printf("         kernel's own share: %.3f %% (goal < %.0f %%: %s): SysTick, PendSV and SVC handlers with\n"
              "         their entries and returns, and kernel code that threads run\n",
              kernel_percent, kKernelGoalPercent, kernel_percent < kKernelGoalPercent ? "met" : "NOT met");
  std::printf("         besides: the kernel's dispatch of periodic and button tasks (the TIMG and GROUP1 handlers'\n"
              "         own code with their entries and returns) %llu cycles, %.3f %%\n",
              (unsigned long long)s.dispatch, 100.0 * s.dispatch / s.total);
}

// ---- stacks ------------------------------------------------------------------

void reportStacks(vb::Board& board, const std::map<uint32_t, std::string>& names) {
  constexpr double kGoalPercent = 75;
  std::vector<uint32_t> stacks(kThreads * kStackWords), tcbs(kThreads * kTcbWords);
  board.read_memory(board.symbol_address("stacks"), stacks.data(), stacks.size() * 4);
  board.read_memory(board.symbol_address("tcbs"), tcbs.data(), tcbs.size() * 4);
  std::printf("stacks   high-water mark of each slot used, from the fill pattern (goal <= %.0f %% of %u words)\n",
              kGoalPercent, kStackWords);
  bool all_met = true;
  for (uint32_t slot = 0; slot < kThreads; slot++) {
    uint32_t untouched = 0;
    while (untouched < kStackWords && stacks[slot * kStackWords + untouched] == kFillBase + untouched) untouched++;
    if (untouched == kStackWords) continue;
    const uint32_t used = kStackWords - untouched;
    const double percent = 100.0 * used / kStackWords;
    all_met &= percent <= kGoalPercent;
    const auto name = names.find(board.symbol_address("tcbs") + slot * kTcbWords * 4);
    std::printf("         slot %u %-28s %3u words %5.1f %%%s\n", slot,
                name == names.end() ? "" : name->second.c_str(), used, percent,
                percent <= kGoalPercent ? "" : "  over the goal");
  }
  std::printf("         goal %s\n", all_met ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  bool speed_only = false;
  std::string elf = APP_BENCH_ELF;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--speed-only") {
      speed_only = true;
    } else if (!arg.starts_with("-")) {
      elf = arg;
    } else {
      fail("usage: app_bench [--repeat N] [--speed-only] [APPLICATION.elf]");
    }
  }
  std::string map_path = elf;
  if (map_path.ends_with(".elf")) map_path.resize(map_path.size() - 4);
  const auto map = appbench::MapFile::read(map_path + ".map");
  if (!map) fail("cannot read the linker map " + map_path + ".map");

  std::printf("Application benchmark: the 10 s measurement run of %s\n", elf.c_str());
  {
    vb::Board board;
    load(board, elf, vb::FlashTiming::Chip);
    reportMemory(board);
  }
  for (const vb::FlashTiming timing : {vb::FlashTiming::Chip, vb::FlashTiming::ZeroWait}) {
    std::printf("\n== flash read timing: %s ==\n",
                timing == vb::FlashTiming::Chip ? "the chip's (wait states, prefetch, cache)" : "zero wait states");
    reportSpeed(measureSpeed(elf, repeat, timing), repeat);
    if (speed_only) break;
    vb::Board board;
    load(board, elf, timing);
    runToLaunch(board);
    CycleProfile profile(board, *map);
    std::string why;
    measurementRun(board, [&](uint64_t cycles) {
      if (!profile.run(cycles, &why)) fail("the application stopped: " + why);
    });
    const Shares shares = tally(profile);
    reportRun(board, shares.virus, shares.total);
    reportShares(shares);
    reportStacks(board, profile.thread_names());
  }
  return 0;
}
