#include "frontends/RunCommand.h"

#include <csignal>
#include <cstdio>
#include <limits>

#include "Board.h"
#include "frontends/ExitCodes.h"
#include "frontends/Expectations.h"
#include "frontends/Stimuli.h"
#include "frontends/VcdWriter.h"
#if __has_include("frontends/GdbStub.h")
#include "frontends/GdbStub.h"
#define VBOARD_HAS_GDB 1
#endif

namespace vb {
namespace {

Machine* g_interruptible = nullptr;

extern "C" void stop_on_interrupt(int) {
  if (g_interruptible) g_interruptible->request_stop();
}

void report(const RunOptions& options, const Verdict& verdict) {
  if (options.quiet && verdict.exit_code == exit_code::kPassed) return;
  std::fflush(stdout);
  std::fprintf(stderr, "vboard: %s\n", verdict.message.c_str());
}

Picos time_limit(const Board& board, const RunOptions& options) {
  if (!options.timeout_ms) return std::numeric_limits<Picos>::max();
  return board.now() + static_cast<Picos>(*options.timeout_ms * static_cast<double>(kPicosPerMs));
}

int run_free(Board& board, const RunOptions& options) {
  Expectations expectations(options.expect, options.fail, options.expect_exit);
  board.output_sink().add_listener([&](const std::string& text, size_t first_new) {
    if (expectations.observe(text, first_new)) board.machine().request_stop();
  });
  g_interruptible = &board.machine();
  std::signal(SIGINT, stop_on_interrupt);
  const StopInfo stop = board.run_until(time_limit(board, options));
  std::signal(SIGINT, SIG_DFL);
  g_interruptible = nullptr;
  const Verdict verdict = expectations.verdict(stop);
  report(options, verdict);
  return verdict.exit_code;
}

#ifdef VBOARD_HAS_GDB
// The stub reports how the program ended; the exit code follows vboard's scheme.
int run_under_gdb(Board& board, const RunOptions& options) {
  GdbStub stub(board.machine(), options.gdb_host, *options.gdb_port);
  std::string error;
  if (!stub.listen(&error)) {
    std::fprintf(stderr, "vboard: cannot serve GDB: %s\n", error.c_str());
    return exit_code::kGdbError;
  }
  if (stub.serve() == 0) return exit_code::kPassed;
  const Verdict verdict = Expectations({}, {}, std::nullopt).verdict(stub.last_stop());
  report(options, verdict);
  return verdict.exit_code;
}
#endif

// Presses and the sensor's distance, set before the run starts.
bool apply_stimuli(Board& board, const RunOptions& options) {
  for (const std::string& text : options.presses) {
    const std::optional<ButtonPress> press = parse_button_press(text);
    if (!press) {
      std::fprintf(stderr, "vboard: bad --press '%s' (expected S1@MS or S2@MS, optionally +HOLD_MS)\n", text.c_str());
      return false;
    }
    schedule_press(board, *press);
  }
  for (const std::string& text : options.adc_voltages) {
    const std::optional<ChannelVoltage> setting = parse_channel_voltage(text);
    if (!setting) {
      std::fprintf(stderr, "vboard: bad --adc '%s' (expected CHANNEL=VOLTS, 0 to 3.3 V, any channel but 3)\n",
                   text.c_str());
      return false;
    }
    board.chip().channel_voltage(setting->channel).set(setting->volts);
  }
  for (const std::string& text : options.ir_distances) {
    const std::optional<DistancePoint> point = parse_distance_point(text);
    if (!point) {
      std::fprintf(stderr, "vboard: bad --ir-distance '%s' (expected MM or MM@MS)\n", text.c_str());
      return false;
    }
    const Picos at = static_cast<Picos>(point->at_ms * static_cast<double>(kPicosPerMs));
    if (at == 0) board.chip().infrared().set_distance(point->mm);
    else board.chip().infrared().set_distance_at(at, point->mm);
  }
  return true;
}

}  // namespace

int run_command(const RunOptions& options) {
  Board board;
  std::string error;
  if (!board.load_elf(options.elf, &error)) {
    std::fprintf(stderr, "vboard: cannot load the program: %s\n", error.c_str());
    return exit_code::kBadElf;
  }
  if (!apply_stimuli(board, options)) return exit_code::kUsage;
  std::optional<VcdWriter> vcd;
  if (!options.vcd.empty()) {
    vcd.emplace(options.vcd);
    if (!vcd->ok()) {
      std::fprintf(stderr, "vboard: cannot write the trace '%s'\n", options.vcd.c_str());
      return exit_code::kUsage;
    }
    vcd->attach(board.chip().pads());
  }
  board.output_sink().set_passthrough(!options.quiet);
#ifdef VBOARD_HAS_GDB
  if (options.gdb_port) return run_under_gdb(board, options);
#endif
  return run_free(board, options);
}

}  // namespace vb
