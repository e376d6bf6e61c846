/*
 * Carries one run from parsed options to exit code: it builds a board, loads the program,
 * schedules the stimuli, opens the output files, page and console, and then hands control to
 * run_free or run_under_gdb. What can be refused is tried first, so those failures return before
 * the program executes. During a run, control comes back through listeners and failure handlers
 * that call the machine's request_stop, and the stop is then turned into a verdict. OutputFiles
 * shares its failure flag with run_free by reference, and a failed output file overrides the
 * verdict at the end.
 */
#include "cli/RunCommand.h"

#include <unistd.h>

#include <csignal>
#include <map>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "Board.h"
#include "capture/LcdSnapshots.h"
#include "capture/VcdWriter.h"
#include "console/ConsoleEndpoint.h"
#include "console/ConsoleSession.h"
#include "pageserver/WebServer.h"
#include "pageserver/WebSession.h"
#include "session/ConsoleTyping.h"
#include "session/ExitCodes.h"
#include "session/Expectations.h"
#include "session/OptionValues.h"
#include "session/Stimuli.h"
#if __has_include("gdb/GdbStub.h")
#include "gdb/GdbStub.h"
// Gates both run_under_gdb and the branch in run_command that calls it, so the command builds with
// or without the stub's header.
#define VBOARD_HAS_GDB 1
#endif

namespace vb {
namespace {

// A signal handler receives no context of its own, so it finds the machine through this pointer.
// It is set while run_free is inside run_until and null otherwise.
Machine* g_interruptible = nullptr;

// Asks for a stop instead of ending the process, so run_free still gets its StopInfo and
// run_command still finishes the output files. The web session is told as well, whether or not a
// machine is set.
extern "C" void stop_on_interrupt(int) {
  if (g_interruptible) g_interruptible->request_stop();
  web::WebSession::interrupt();
}

// With --quiet a pass is silent, while other verdicts are still printed.
void report(const RunOptions& options, const Verdict& verdict) {
  if (options.quiet && verdict.exit_code == exit_code::kPassed) return;
  // Stdout is buffered and stderr is not, so without this flush the verdict could appear ahead of
  // program output that came before it.
  std::fflush(stdout);
  std::fprintf(stderr, "vboard: %s\n", verdict.message.c_str());
}

// The command line has checked every time against the board's clock.
Picos picos_from_ms(double ms) { return board_time_from_ms(ms).value_or(0); }

// The limit is an absolute board time, not a duration: with the board at 0, --timeout-ms 500 gives
// 500,000,000,000 ps. Without a limit the largest Picos value stands for never.
Picos time_limit(const Board& board, const RunOptions& options) {
  if (!options.timeout_ms) return std::numeric_limits<Picos>::max();
  return board.now() + picos_from_ms(*options.timeout_ms);
}

// Expectations watch both what the program prints through semihosting and
// what it sends on the console.
// `output_failed` tells whether a failed write to an output file stopped the run.
int run_free(Board& board, const RunOptions& options, const ConsoleSession* console, const bool& output_failed) {
  // One object watches both streams, so an expected text may come from either. It must outlive the
  // listeners below, which refer to it.
  Expectations expectations(options.expect, options.fail, options.expect_exit);
  const auto observe = [&](const std::string& text, size_t first_new) {
    if (expectations.observe(text, first_new)) board.machine().request_stop();
  };
  // Makes the sink keep at least as much text as the longest expectation, so that a text printed
  // in several pieces can still be matched whole.
  board.output_sink().retain_at_least(expectations.longest_text());
  board.output_sink().add_listener(observe);
  const int console_listener = board.console().add_listener(observe);
  // The pointer is set before the handler is installed and cleared after the handler is removed,
  // so the handler finds the machine whenever it is installed from here.
  g_interruptible = &board.machine();
  std::signal(SIGINT, stop_on_interrupt);
  const StopInfo stop = board.run_until(time_limit(board, options));
  std::signal(SIGINT, SIG_DFL);
  g_interruptible = nullptr;
  // The listener refers to locals of this function, while the board belongs to the caller and
  // lives on.
  board.console().remove_listener(console_listener);
  // Read after the run through the reference, so it shows a failure that happened meanwhile. The
  // verdict is skipped because the stop came from the failed write, not from the program.
  if (output_failed) return exit_code::kOutputError;  // already said
  Verdict verdict = expectations.verdict(stop);
  // Quitting from the console ends the run as an interruption does, so just the message changes
  // and the exit code stays kInterrupted.
  if (console && console->quit() && verdict.exit_code == exit_code::kInterrupted)
    verdict.message = "quit from the console";
  report(options, verdict);
  return verdict.exit_code;
}

#ifdef VBOARD_HAS_GDB
// The stub reports how the program ended; the exit code follows vboard's scheme.
int run_under_gdb(Board& board, const RunOptions& options) {
  // The caller has checked that gdb_port holds a value; it is dereferenced here without a test.
  GdbStub stub(board.machine(), options.gdb_host, *options.gdb_port);
  std::string error;
  if (!stub.listen(&error)) {
    std::fprintf(stderr, "vboard: cannot serve GDB: %s\n", error.c_str());
    return exit_code::kGdbError;
  }
  if (stub.serve() == 0) return exit_code::kPassed;
  // Judged with no expectations, since the command line refuses --expect, --fail and --expect-exit
  // together with --gdb. The verdict then rests on the last stop alone.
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
    const auto value = parse(text);
    if (!value) {
      std::fprintf(stderr, "vboard: bad %s '%s' (expected %s)\n", option, text.c_str(), form);
      return false;
    }
    // Values are applied as they are parsed, so those ahead of a bad one have already taken effect
    // when false is returned. The caller then gives up the run along with its board.
    apply(*value);
  }
  return true;
}

// The lidar's distance as a script of points, 1000 mm until the first one.
void apply_lidar_distances(Board& board, const std::vector<DistancePoint>& points) {
  // Without points the lidar keeps the profile it already has.
  if (points.empty()) return;
  // Keyed by time, so points may come in any order and a later one replaces an earlier one at the
  // same time. Points of 500 mm at 0 and 800 mm at 100 ms leave two entries, with the 1000 mm
  // start overwritten.
  std::map<Picos, double> script{{0, 1000.0}};
  for (const DistancePoint& point : points) script[picos_from_ms(point.at_ms)] = point.mm;
  board.lidar().set_profile(DistanceProfile::script(std::move(script)));
}

// An empty text means the option was not given. The single value is wrapped in a vector so that it
// gets the same parsing and error message as the repeatable options.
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
  std::vector<DistancePoint> lidar_points;
  // The && chain stops at the first bad option, so one message is printed. Lidar points are only
  // collected here, because the profile is built from the whole script at once.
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
                 [&](const TypedText& typed) { schedule_typing(board, typed, picos_from_ms(options.type_pace_ms)); });
  if (!parsed || !apply_lidar_sweep(board, options.lidar_sweep)) return false;
  apply_lidar_distances(board, lidar_points);
  // With a fraction of 0 the corruption is never set up, and the seed has no effect.
  if (options.lidar_corrupt > 0) board.lidar().set_corruption(options.lidar_corrupt, options.lidar_seed);
  return true;
}

// Which host endpoint serves the console; nothing for "none".
std::optional<ConsoleEndpoint::Kind> console_kind(const std::string& choice) {
  // The choice alone does not settle the endpoint: "terminal" with piped stdin becomes a Stream,
  // as there is no terminal to take over.
  const bool stdin_tty = isatty(STDIN_FILENO), stdout_tty = isatty(STDOUT_FILENO);
  if (choice == "pty") return ConsoleEndpoint::Kind::Pty;
  if (choice == "terminal") return stdin_tty ? ConsoleEndpoint::Kind::Terminal : ConsoleEndpoint::Kind::Stream;
  if (choice == "none") return std::nullopt;
  // Reached when no choice was made. A terminal is used if both ends are one; piped stdin gives a
  // Stream; a terminal stdin with stdout redirected gives no endpoint, and the output is then
  // echoed into the redirection.
  if (stdin_tty && stdout_tty) return ConsoleEndpoint::Kind::Terminal;
  if (!stdin_tty) return ConsoleEndpoint::Kind::Stream;
  return std::nullopt;
}

// Without a host endpoint the console's output still shows, unless --quiet.
void echo_console_to_stdout(Board& board) {
  // The text passed in may begin with characters already shown, and first_new is where the new
  // ones start: for "abcd" and 2, "cd" is written. The flush makes a prompt without a line end
  // appear at once.
  board.console().add_listener([](const std::string& text, size_t first_new) {
    std::fwrite(text.data() + first_new, 1, text.size() - first_new, stdout);
    std::fflush(stdout);
  });
}

// A null result has two meanings, told apart by *failed: left alone when no endpoint was wanted,
// set to true when one could not be opened.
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
    // Printed even with --quiet, because nobody could connect without knowing the path.
    std::fprintf(stderr, "vboard: console on %s\n", endpoint->pty_path().c_str());
  } else if (*kind == ConsoleEndpoint::Kind::Terminal && !options.quiet) {
    std::fprintf(stderr, "vboard: console on this terminal; Ctrl-B presses S2, Ctrl-] quits\n");
  }
  return endpoint;
}

#ifdef VBOARD_WEB_ROOT
constexpr const char* kBuiltWebRoot = VBOARD_WEB_ROOT;
#else
constexpr const char* kBuiltWebRoot = "";
#endif

// The live page's server, or nothing without --web; an exit code if it cannot serve.
std::optional<int> open_web(const RunOptions& options, std::optional<web::WebServer>& server) {
  // Nothing is returned both when no page was asked for and when it is being served; the caller
  // tells them apart by whether server holds a value.
  if (!options.web_port) return std::nullopt;
  const std::string root = options.web_root.empty() ? kBuiltWebRoot : options.web_root;
  // Checked before the server starts, so a wrong directory is reported as a usage error instead of
  // showing up later as a page that does not load.
  if (::access((root + "/index.html").c_str(), R_OK) != 0) {
    std::fprintf(stderr, "vboard: the page's files are not in '%s' (build the host tree, or give --web-root)\n",
                 root.c_str());
    return exit_code::kUsage;
  }
  std::string error;
  server.emplace();
  if (!server->start(options.web_host, *options.web_port, root, &error)) {
    std::fprintf(stderr, "vboard: cannot serve the page: %s\n", error.c_str());
    return exit_code::kPortError;
  }
  // Shows the address taken from the server, since with port 0 the number is not known until it
  // has started.
  std::fprintf(stderr, "vboard: board page on %s\n", server->address().c_str());
  return std::nullopt;
}

// The sweep the page's switch turns on: the command line's, or 300 to 2000 mm every 4 s.
LidarSweep page_sweep(const RunOptions& options) {
  // A malformed sweep does not reach this point, because apply_stimuli has already refused it.
  return parse_lidar_sweep(options.lidar_sweep).value_or(LidarSweep{300, 2000, 4000});
}

constexpr Picos kLcdFilePeriod = 100 * kPicosPerMs;

// The files a run writes, each opened (and written once) before the run
// starts, so that a bad path is a usage error rather than a run's work lost. A
// write that fails during the run is reported at once and stops the run: what
// follows could not be kept.
class OutputFiles {
 public:
  OutputFiles(Board& board, const RunOptions& options) : board_(board), options_(options) {}

  bool open() { return open_vcd() && open_lcd_png() && open_lcd_text(); }
  // Returned by reference so that run_free, which receives it before the run, sees a change made
  // during it.
  const bool& failed() const { return failed_; }
  // Writes the LCD files' last state; false if any write failed, now or during the run.
  bool finish() {
    write_at_end(lcd_png_, "picture");
    write_at_end(lcd_text_, "text");
    if (vcd_) vcd_->close();
    // Read last, so that a failure reported by the final writes above counts too.
    return !failed_;
  }

 private:
  bool open_vcd() {
    if (options_.vcd.empty()) return true;
    vcd_.emplace(options_.vcd);
    vcd_->attach(board_.chip().pads());
    // Flushing before ok() is asked brings out a path that cannot be written now, not in the
    // middle of the run.
    vcd_->flush();
    if (!vcd_->ok()) return refuse("the trace", options_.vcd, std::strerror(errno));
    // Registered after the check, so a failure to open is reported once, by refuse. The handler
    // captures this, so the object must stay where it is while the writer lives.
    vcd_->on_failure([this] { failed_during_run("the trace " + options_.vcd, std::strerror(errno)); });
    return true;
  }

  bool open_lcd_png() {
    if (options_.lcd_png.empty()) return true;
    return open_lcd(lcd_png_, options_.lcd_png, "the LCD's picture", png_writer(options_.lcd_png));
  }

  bool open_lcd_text() {
    if (options_.lcd_text.empty()) return true;
    std::optional<ScreenText> reader = ScreenText::from_board(board_);
    // The font comes from the loaded program, so load_elf has to come before open().
    if (!reader) {
      std::fprintf(stderr, "vboard: the program has no font to read the LCD with; no --lcd-text file\n");
      // A program without a font is not an error: the run goes on without the text file.
      return true;
    }
    return open_lcd(lcd_text_, options_.lcd_text, "the LCD's text", text_writer(options_.lcd_text, std::move(*reader)));
  }

  // The LCD as a picture or as text, rewritten every 100 ms of board time when it changed, and at the end.
  bool open_lcd(std::optional<LcdSnapshots>& snapshots, const std::string& path, const char* what,
                LcdSnapshots::Writer writer) {
    std::string error;
    if (!replaceable_path(path, &error)) return refuse(what, path, error);
    snapshots.emplace(board_.machine(), board_.launchpad().lcd().panel(), kLcdFilePeriod, std::move(writer));
    // The first write proves the path and leaves a file even if the screen never changes. As with
    // the trace, the failure handler is attached afterwards.
    if (!snapshots->write_now(&error)) return refuse(what, path, error);
    snapshots->on_failure([this, what](const std::string& why) { failed_during_run(what, why); });
    return true;
  }

  bool refuse(const char* what, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "vboard: cannot write %s '%s': %s\n", what, path.c_str(), why.c_str());
    return false;
  }

  void failed_during_run(const std::string& what, const std::string& why) {
    // The first failure is the one reported; later ones are dropped, so the message names the file
    // that stopped the run.
    if (failed_) return;
    failed_ = true;
    std::fflush(stdout);
    std::fprintf(stderr, "vboard: cannot write %s: %s; stopping\n", what.c_str(), why.c_str());
    board_.machine().request_stop();
  }

  void write_at_end(std::optional<LcdSnapshots>& snapshots, const char* what) {
    std::string error;
    // After a failure the LCD files are not written again, so they keep the state of their last
    // successful write.
    if (snapshots && !failed_ && !snapshots->write_now(&error)) failed_during_run(std::string("the LCD's ") + what, error);
  }

  Board& board_;
  const RunOptions& options_;
  std::optional<VcdWriter> vcd_;
  std::optional<LcdSnapshots> lcd_png_, lcd_text_;
  bool failed_ = false;
};

}  // namespace

int run_command(const RunOptions& options) {
  // Declared first and so destroyed last: the objects below hold references to the board.
  Board board;
  if (options.zero_wait_flash) board.machine().set_flash_timing(FlashTiming::ZeroWait);
  if (options.no_jit) board.machine().set_translation(false);
  std::string error;
  if (!board.load_elf(options.elf, &error)) {
    std::fprintf(stderr, "vboard: cannot load the program: %s\n", error.c_str());
    return exit_code::kBadElf;
  }
  if (!apply_stimuli(board, options)) return exit_code::kUsage;
  OutputFiles outputs(board, options);
  if (!outputs.open()) return exit_code::kUsage;
  board.output_sink().set_passthrough(!options.quiet);
  std::optional<web::WebServer> server;
  // Here a value is the exit code of a failure, and an empty result means carry on.
  if (const std::optional<int> failed = open_web(options, server)) return *failed;
  bool console_failed = false;
  const std::unique_ptr<ConsoleEndpoint> endpoint = open_console(board, options, &console_failed);
  if (console_failed) return exit_code::kUsage;
  std::optional<ConsoleSession> session;
  // The session refers to the endpoint, which is declared before it and therefore outlives it.
  if (endpoint) session.emplace(board, *endpoint, !options.quiet);
  std::optional<web::WebSession> page;
  if (server) {
    page.emplace(board, *server, web::parse_speed(options.web_speed).value_or(web::Speed::RealTime),
                 page_sweep(options), !options.lidar_sweep.empty());
    // With a page, the speed chosen there governs how fast the board runs, so the console session
    // must not pace it as well.
    if (session) session->leave_pacing_to_others();
  }
  int code = exit_code::kPassed;
#ifdef VBOARD_HAS_GDB
  // The else below spans the #endif: with the stub it pairs with this if, and without it the call
  // to run_free stands alone as a plain statement.
  if (options.gdb_port) code = run_under_gdb(board, options);
  else
#endif
    code = run_free(board, options, session ? &*session : nullptr, outputs.failed());
  // Runs after either kind of run, and a failed write replaces whatever code the run gave, a pass
  // included.
  if (!outputs.finish()) code = exit_code::kOutputError;
  return code;
}

}  // namespace vb
