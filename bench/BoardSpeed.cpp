// How fast the virtual board runs: loads each benchmark ELF on a fresh board,
// runs it to its semihosting exit and prints one table row per program with
// simulated instructions and cycles, host wall time, MIPS and the ratio to a
// real MSPM0G3507 at 80 MHz.
//
// A plain program rather than Google Benchmark: one measurement is a whole
// simulated program of a few seconds that ends by itself, so there is nothing
// to iterate, and best-of-N over fresh boards is all the statistics needed.
//
// Flash reads are timed by the chip's read path (wait states, prefetch,
// cache); --zero-wait-flash times them with zero wait states instead and
// labels the rows "vb-0ws". The core runs translated blocks; --no-jit runs the
// interpreter alone (rows "vb-int", "vb-0int"), with the same counts.
//
//   board_speed [--repeat N] [--zero-wait-flash] [--no-jit] PROGRAM.elf...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Board.h"

namespace {

constexpr double kRealClockHz = 80e6;
// A run that has not exited after this many cycles is broken (a minute of real time).
constexpr uint64_t kCycleCap = 60ull * 80'000'000ull;
constexpr uint64_t kChunkCycles = 1'000'000'000ull;

struct Measurement {
  uint64_t instructions = 0, cycles = 0;
  double wall_seconds = 0;
};

std::string program_name(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 4 && name.ends_with(".elf")) name.resize(name.size() - 4);
  if (name.starts_with("bench_")) name.erase(0, 6);
  return name;
}

// Runs one fresh board to the program's exit; false (with a message) otherwise.
bool measure(const std::string& path, vb::FlashTiming timing, bool translate, Measurement* out) {
  vb::Board board;
  board.machine().set_flash_timing(timing);
  board.machine().set_translation(translate);
  std::string error;
  if (!board.load_elf(path, &error)) {
    std::fprintf(stderr, "board_speed: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  vb::StopInfo stop;
  do {
    stop = board.run_cycles(kChunkCycles);
  } while (stop.reason == vb::Stop::Limit && board.cycles() < kCycleCap);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (stop.reason != vb::Stop::Exit || stop.exit_status != 0) {
    std::fprintf(stderr, "board_speed: %s did not exit cleanly: %s\n", path.c_str(),
                 stop.message.c_str());
    return false;
  }
  *out = {board.instructions(), board.cycles(), wall.count()};
  return true;
}

void print_row(const std::string& name, const char* sim, const Measurement& m) {
  const double mips = m.instructions / m.wall_seconds / 1e6;
  const double cycles_per_second = m.cycles / m.wall_seconds;
  std::printf("%-16s %-8s %12llu %12llu %8.3f %9.1f %10.1f %9.2f\n", name.c_str(), sim,
              static_cast<unsigned long long>(m.instructions),
              static_cast<unsigned long long>(m.cycles), m.wall_seconds, mips,
              cycles_per_second / 1e6, cycles_per_second / kRealClockHz);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  vb::FlashTiming timing = vb::FlashTiming::Chip;
  bool translate = true;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--zero-wait-flash") timing = vb::FlashTiming::ZeroWait;
    else if (arg == "--no-jit") translate = false;
    else programs.push_back(arg);
  }
  if (programs.empty()) {
    std::fprintf(stderr, "usage: board_speed [--repeat N] [--zero-wait-flash] [--no-jit] PROGRAM.elf...\n");
    return 2;
  }
  std::printf("%-16s %-8s %12s %12s %8s %9s %10s %9s\n", "program", "sim", "instructions",
              "cycles", "wall_s", "MIPS", "Mcycles/s", "x_real");
  for (const std::string& path : programs) {
    Measurement best;
    for (int run = 0; run < repeat; ++run) {
      Measurement m;
      if (!measure(path, timing, translate, &m)) return 1;
      if (run == 0 || m.wall_seconds < best.wall_seconds) best = m;
    }
    const bool chip = timing == vb::FlashTiming::Chip;
    print_row(program_name(path), translate ? (chip ? "vboard" : "vb-0ws") : (chip ? "vb-int" : "vb-0int"), best);
  }
  return 0;
}
