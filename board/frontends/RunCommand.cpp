/*
 * Takes one program from parsed options to a process exit code. The ELF is loaded and the stimuli
 * applied first, then the trace, console and LCD files are attached, so that they are in place
 * when the run begins. The run itself is either free, ended by expectations, the time limit or an
 * interrupt, or driven by the GDB stub when a port is given. Setup failures return early with
 * their own code; after a run the LCD files are written once more.
 */
#include "frontends/RunCommand.h"

#include <unistd.h>

#include <csignal>
#include <map>
#include <cstdio>
#include <limits>
#include <memory>

#include "Board.h"
#include "frontends/ConsoleEndpoint.h"
#include "frontends/ConsoleSession.h"
#include "frontends/ConsoleTyping.h"
#include "frontends/ExitCodes.h"
#include "frontends/Expectations.h"
#include "frontends/LcdSnapshots.h"
#include "frontends/Stimuli.h"
#include "frontends/VcdWriter.h"
#if __has_include("frontends/GdbStub.h")
#include "frontends/GdbStub.h"
// The stub is optional at build time: without its header, run_under_gdb and the branch that calls
// it drop out, and the run goes through run_free.
#define VBOARD_HAS_GDB 1
#endif

namespace vb {
namespace {

// A signal handler gets no context argument, so the machine to stop is passed through this global.
// It is set only while run_free has its handler installed.
Machine* g_interruptible = nullptr;

extern "C" void stop_on_interrupt(int) {
  if (g_interruptible) g_interruptible->request_stop();
}

// Quiet mode hides a pass only; other verdicts are still printed. Flushing stdout first keeps
// buffered program output ahead of the verdict when both streams go to the same place.
void report(const RunOptions& options, const Verdict& verdict) {
  if (options.quiet && verdict.exit_code == exit_code::kPassed) return;
  std::fflush(stdout);
  std::fprintf(stderr, "vboard: %s\n", verdict.message.c_str());
}

// The timeout counts from the board's current time, not from zero: 250 ms gives now + 250 ×
// kPicosPerMs. Without a timeout the limit is the largest Picos value.
Picos time_limit(const Board& board, const RunOptions& options) {
  if (!options.timeout_ms) return std::numeric_limits<Picos>::max();
  return board.now() + static_cast<Picos>(*options.timeout_ms * static_cast<double>(kPicosPerMs));
}

// Expectations watch both what the program prints through semihosting and
// what it sends on the console.
int run_free(Board& board, const RunOptions& options, const ConsoleSession* console) {
  Expectations expectations(options.expect, options.fail, options.expect_exit);
  // Called with the whole text so far and the index of its new part. A true result from observe()
  // asks the machine to stop, which ends the run before its time limit.
  const auto observe = [&](const std::string& text, size_t first_new) {
    if (expectations.observe(text, first_new)) board.machine().request_stop();
  };
  board.output_sink().add_listener(observe);
  const int console_listener = board.console().add_listener(observe);
  // The pointer is set before the handler is installed and cleared after the default action is
  // back, so the handler does not find a machine that is no longer running here.
  g_interruptible = &board.machine();
  std::signal(SIGINT, stop_on_interrupt);
  const StopInfo stop = board.run_until(time_limit(board, options));
  std::signal(SIGINT, SIG_DFL);
  g_interruptible = nullptr;
  board.console().remove_listener(console_listener);
  Verdict verdict = expectations.verdict(stop);
  // The quit key stops the machine by request, as Ctrl-C does, so only the wording is changed
  // here. If the verdict has another exit code, its own message stands.
  if (console && console->quit() && verdict.exit_code == exit_code::kInterrupted)
    verdict.message = "quit from the console";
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
  // Zero from serve() counts as a pass and prints nothing. Otherwise the last stop is judged with
  // empty expectations, so the verdict rests on how the program stopped.
  if (stub.serve() == 0) return exit_code::kPassed;
  const Verdict verdict = Expectations({}, {}, std::nullopt).verdict(stub.last_stop());
  report(options, verdict);
  return verdict.exit_code;
}
#endif

// Parses every value of one stimulus option and applies it; a bad value is a
// usage error that names the option and the expected form.
template <typename Parse, typename Apply>
bool apply_each(const std::vector<std::string>& texts, const char* option, const char* form, Parse parse,
                Apply apply) {
  for (const std::string& text : texts) {
    // Values are applied as they are parsed, so those before a bad one have already taken effect.
    // That does no harm because run_command then gives up on this board without running it.
    const auto value = parse(text);
    if (!value) {
      std::fprintf(stderr, "vboard: bad %s '%s' (expected %s)\n", option, text.c_str(), form);
      return false;
    }
    apply(*value);
  }
  return true;
}

// Drops any fraction of a picosecond. The parsers that feed it accept no minus sign, so the result
// is not negative.
Picos picos_from_ms(double ms) { return static_cast<Picos>(ms * static_cast<double>(kPicosPerMs)); }

// The lidar's distance as a script of points, 1000 mm until the first one.
void apply_lidar_distances(Board& board, const std::vector<DistancePoint>& points) {
  // No points means the option was not used, and returning here keeps a profile that a sweep may
  // have set.
  if (points.empty()) return;
  std::map<Picos, double> script{{0, 1000.0}};
  // A point without a time has at_ms 0 and replaces the 1000 mm default: "500" and "300@200" give
  // 500 mm from 0 and 300 mm from 200 ms. Of two points at the same time, the later option wins.
  for (const DistancePoint& point : points) script[picos_from_ms(point.at_ms)] = point.mm;
  board.lidar().set_profile(DistanceProfile::script(std::move(script)));
}

// An empty text means the option was not given. The single value is wrapped in a vector so that
// apply_each reports a bad one in the same form as the other options.
bool apply_lidar_sweep(Board& board, const std::string& text) {
  if (text.empty()) return true;
  const std::vector<std::string> texts{text};
  return apply_each(texts, "--lidar-sweep", "NEAR:FAR:PERIOD_MS, 200 <= NEAR < FAR <= 8000 mm, PERIOD_MS > 0",
                    parse_lidar_sweep, [&](const LidarSweep& sweep) {
                      board.lidar().set_profile(DistanceProfile::sweep(0, sweep.near_mm, sweep.far_mm,
                                                                       picos_from_ms(sweep.period_ms)));
                    });
}

// Buttons, analog inputs, the lidar and typing on the console, set before the run starts.
bool apply_stimuli(Board& board, const RunOptions& options) {
  // Points are only collected while parsing, because the lidar takes its whole script in one call.
  std::vector<DistancePoint> lidar_points;
  // The && chain stops at the first bad option, so one error is printed and later options are not
  // parsed.
  const bool parsed =
      apply_each(options.presses, "--press", "S1@MS or S2@MS, optionally +HOLD_MS", parse_button_press,
                 [&](const ButtonPress& press) { schedule_press(board, press); }) &&
      apply_each(options.adc_voltages, "--adc", "CHANNEL=VOLTS, 0 to 3.3 V, any channel but 3", parse_channel_voltage,
                 [&](const ChannelVoltage& v) { board.launchpad().channel_voltage(v.channel).set(v.volts); }) &&
      apply_each(options.ir_distances, "--ir-distance", "MM or MM@MS", parse_distance_point,
                 [&](const DistancePoint& p) { board.launchpad().infrared().set_distance_at(picos_from_ms(p.at_ms), p.mm); }) &&
      apply_each(options.lidar_distances, "--lidar-distance", "MM or MM@MS", parse_distance_point,
                 [&](const DistancePoint& p) { lidar_points.push_back(p); }) &&
      apply_each(options.typed, "--type", "TEXT or TEXT@MS; escapes \\r \\n \\t \\\\ \\xHH", parse_typed_text,
                 [&](const TypedText& typed) { schedule_typing(board, typed); });
  if (!parsed || !apply_lidar_sweep(board, options.lidar_sweep)) return false;
  // Comes after the sweep, so explicit points are the last profile set when both options are
  // given.
  apply_lidar_distances(board, lidar_points);
  if (options.lidar_corrupt > 0) board.lidar().set_corruption(options.lidar_corrupt, options.lidar_seed);
  return true;
}

// Which host endpoint serves the console; nothing for "none".
std::optional<ConsoleEndpoint::Kind> console_kind(const std::string& choice) {
  // "terminal" with piped input falls back to a stream. A choice other than the three names is
  // decided by the host: both ends on a tty give a terminal, and input that is not a tty gives a
  // stream. With a keyboard but redirected output, as in "> log", there is no endpoint and
  // open_console only echoes.
  const bool stdin_tty = isatty(STDIN_FILENO), stdout_tty = isatty(STDOUT_FILENO);
  if (choice == "pty") return ConsoleEndpoint::Kind::Pty;
  if (choice == "terminal") return stdin_tty ? ConsoleEndpoint::Kind::Terminal : ConsoleEndpoint::Kind::Stream;
  if (choice == "none") return std::nullopt;
  if (stdin_tty && stdout_tty) return ConsoleEndpoint::Kind::Terminal;
  if (!stdin_tty) return ConsoleEndpoint::Kind::Stream;
  return std::nullopt;
}

// Without a host endpoint the console's output still shows, unless --quiet.
void echo_console_to_stdout(Board& board) {
  board.console().add_listener([](const std::string& text, size_t first_new) {
    // Only the part from first_new on is written, since text also holds what was printed before.
    // The flush shows prompts that do not end in a newline.
    std::fwrite(text.data() + first_new, 1, text.size() - first_new, stdout);
    std::fflush(stdout);
  });
}

// Null is returned both when no endpoint is wanted and when opening fails; only *failed tells the
// two apart. Messages go to stderr, apart from the program's output on stdout.
std::unique_ptr<ConsoleEndpoint> open_console(Board& board, const RunOptions& options, bool* failed) {
  const std::optional<ConsoleEndpoint::Kind> kind = console_kind(options.console);
  if (!kind) {
    if (!options.quiet) echo_console_to_stdout(board);
    return nullptr;
  }
  std::string error;
  std::unique_ptr<ConsoleEndpoint> endpoint = ConsoleEndpoint::open(*kind, &error);
  if (!endpoint) {
    std::fprintf(stderr, "vboard: cannot open the console: %s\n", error.c_str());
    *failed = true;
  } else if (*kind == ConsoleEndpoint::Kind::Pty) {
    std::fprintf(stderr, "vboard: console on %s\n", endpoint->pty_path().c_str());
  } else if (*kind == ConsoleEndpoint::Kind::Terminal && !options.quiet) {
    std::fprintf(stderr, "vboard: console on this terminal; Ctrl-B presses S2, Ctrl-] quits\n");
  }
  return endpoint;
}

constexpr Picos kLcdFilePeriod = 100 * kPicosPerMs;

// Does nothing if the file was not asked for. A failed write is reported but leaves the exit code
// of the run as it was.
void write_at_end(std::optional<LcdSnapshots>& snapshots, const char* what) {
  std::string error;
  if (snapshots && !snapshots->write_now(&error))
    std::fprintf(stderr, "vboard: cannot write the LCD's %s: %s\n", what, error.c_str());
}

}  // namespace

int run_command(const RunOptions& options) {
  Board board;
  if (options.zero_wait_flash) board.machine().set_flash_timing(FlashTiming::ZeroWait);
  std::string error;
  if (!board.load_elf(options.elf, &error)) {
    std::fprintf(stderr, "vboard: cannot load the program: %s\n", error.c_str());
    return exit_code::kBadElf;
  }
  // Checked after the load, so an unloadable program with a bad option as well returns kBadElf.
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
  bool console_failed = false;
  const std::unique_ptr<ConsoleEndpoint> endpoint = open_console(board, options, &console_failed);
  if (console_failed) return exit_code::kUsage;
  // Declared after the board and the endpoint, and so destroyed before them: the session keeps
  // references to both, and its destructor removes its listeners from the board's console.
  std::optional<ConsoleSession> session;
  if (endpoint) session.emplace(board, *endpoint, !options.quiet);
  // The LCD as a picture and as text, rewritten every 100 ms of board time when it changed, and at the end.
  std::optional<LcdSnapshots> lcd_png, lcd_text;
  const St7735& panel = board.launchpad().lcd().panel();
  if (!options.lcd_png.empty()) lcd_png.emplace(board.machine(), panel, kLcdFilePeriod, png_writer(options.lcd_png));
  if (!options.lcd_text.empty()) {
    // Reading text off the screen needs the font found in the loaded program. Without one only
    // this file is given up; the run goes on.
    if (std::optional<ScreenText> reader = ScreenText::from_board(board))
      lcd_text.emplace(board.machine(), panel, kLcdFilePeriod, text_writer(options.lcd_text, std::move(*reader)));
    else
      std::fprintf(stderr, "vboard: the program has no font to read the LCD with; no --lcd-text file\n");
  }
  int code = exit_code::kPassed;
#ifdef VBOARD_HAS_GDB
  if (options.gdb_port) code = run_under_gdb(board, options);
  else
#endif
    code = run_free(board, options, session ? &*session : nullptr);
  // Reached whichever way the run ended, failures included, so the files show the final screen
  // even if it changed since the last periodic write.
  write_at_end(lcd_png, "picture");
  write_at_end(lcd_text, "text");
  return code;
}

}  // namespace vb
