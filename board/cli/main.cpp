// vboard: the virtual MSPM0G3507 board on the command line.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "cli/RunCommand.h"
#include "session/ExitCodes.h"
#include "session/OptionValues.h"

namespace {

// Shown by --help ahead of the options, with line breaks placed by hand. The pacing figures (1 ms,
// 5 ms, 500 ms) are plain text here, so a change to the console's pacing has to be repeated in it.
constexpr const char* kDescription =
    "vboard runs an unmodified firmware ELF for the MSPM0G3507 (Cortex-M0+, 128 KiB flash,\n"
    "32 KiB SRAM) on a simulated board, counting every core cycle. Time is simulated: a\n"
    "time limit of 100 ms means 100 ms of board time, however long the host takes. What\n"
    "the program prints through semihosting or sends on its console (UART0) appears on this\n"
    "terminal, and what is typed (or piped in) goes to the console paced: one character\n"
    "per ms of board time, and after a line end the next waits for the program's answer\n"
    "to end (5 ms quiet, 500 ms at most). At the full line rate a program that empties a\n"
    "small receive FIFO only now and then (the test program's holds 15 characters) loses\n"
    "characters; --type texts go at the line rate unless --type-pace says otherwise.\n"
    "Piped input is read only as it is typed, and the board waits for it, so the same\n"
    "bytes give the same run. A program that\n"
    "exits through semihosting ends vboard with its exit status. Without --timeout-ms a run\n"
    "lasts until the program exits, faults or Ctrl-C stops it.\n";

// The exit codes are written out as numbers, while run_command returns the named constants of
// ExitCodes.h; a code changed or added there must be carried over to this table by hand.
constexpr const char* kFooter =
    "Examples:\n"
    "  vboard run build/target/firmware/firmware.elf\n"
    "  vboard run test.elf --timeout-ms 500 --expect \"0 failed\"\n"
    "  vboard run demo.elf --timeout-ms 2000 --expect \"ready\" --fail \"panic\"\n"
    "  vboard run firmware.elf --timeout-ms 500 --press S2@100 --vcd pins.vcd\n"
    "  vboard run firmware.elf --lidar-sweep 300:2000:4000 --ir-distance 300 --lcd-png lcd.png\n"
    "  vboard run firmware.elf --timeout-ms 1000 --type 'help\\r@200' --expect 'commands'\n"
    "  vboard run firmware.elf --console pty      (then: picocom -b 115200 /dev/pts/N)\n"
    "  vboard run demo.elf --gdb 3333      (then: gdb-multiarch demo.elf -ex 'target remote :3333')\n"
    "  vboard run firmware.elf --web 8000  (then open http://127.0.0.1:8000/ in a browser)\n"
    "\n"
    "Exit codes of `vboard run`:\n"
    "  0      passed: every --expect text was printed (and the --expect-exit status seen),\n"
    "         or, with no expectation, the program exited with status 0\n"
    "  1-63   the program exited through semihosting with this status (statuses outside\n"
    "         1-63 show as 63; the real one is printed)\n"
    "  64     an expectation failed: a --fail text was printed, or the program exited or\n"
    "         the time limit was reached before every --expect text / the --expect-exit status\n"
    "  65     the time limit was reached and no expectation decided\n"
    "  66     lockup (a fault inside HardFault or NMI) or another fault stop; a report is printed\n"
    "  67     access to an address that nothing on the board models; the address and PC are printed\n"
    "  68     the ELF is missing, not a regular file, larger than 64 MiB, not 32-bit\n"
    "         little-endian ARM, malformed (entry sizes, overlapping segments), or does\n"
    "         not fit flash and SRAM\n"
    "  69     bad command line\n"
    "  70     the GDB port or the page's port (--web) could not be opened\n"
    "  71     an output file (--vcd, --lcd-png, --lcd-text) could not be written during the\n"
    "         run; the run stops there (a path that cannot be written at all is refused\n"
    "         before the run, with 69)\n"
    "  130    interrupted with Ctrl-C (or Ctrl-] on the console)\n"
    "\n"
    "With an interactive console (terminal or pty) simulated time runs at most as fast as\n"
    "real time, so the board answers like a real one and an idle firmware leaves the host idle.";

// Option values are checked as text, before CLI11 converts them: no
// conversion may throw, wrap or saturate.
CLI::Validator check_text(std::function<bool(const std::string&)> good, std::string what, std::string name) {
  // CLI11 takes an empty result as accepted and anything else as the error message. The predicate
  // and wording are moved into the validator because it is used long after this call returns. The
  // name is what the help shows as the kind of value.
  return CLI::Validator(
      [good = std::move(good), what = std::move(what)](std::string& text) -> std::string {
        // For a port of 70000 the message reads: must be a TCP port from 0 (any free port) to
        // 65535, not '70000'.
        return good(text) ? "" : what + ", not '" + text + "'";
      },
      std::move(name));
}

// The cast makes to_string give a whole number, where a floating-point value would get six
// decimals. It must stay above the validators, which build their messages from it during start-up
// in order of definition.
const std::string kLongest = std::to_string(static_cast<long long>(vb::kLongestOptionMs));

// Text that does not parse counts as 0 and so fails the same test as a real 0. A limit of 0 ms
// would end the run before it began.
const CLI::Validator kPositiveMilliseconds = check_text(
    [](const std::string& text) { return vb::parse_milliseconds(text).value_or(0) > 0; },
    "must be a number of milliseconds above 0 and at most " + kLongest, "MS");
// Unlike the validator above, 0 is accepted, because a --type-pace of 0 means back to back.
const CLI::Validator kMilliseconds = check_text(
    [](const std::string& text) { return vb::parse_milliseconds(text).has_value(); },
    "must be a number of milliseconds from 0 to " + kLongest, "MS");
// The fallback of 2 lies above the limit, so text that is not a number is refused: "abc" gives 2
// <= 1, which is false, while "0.25" passes.
const CLI::Validator kFraction = check_text(
    [](const std::string& text) { return vb::parse_decimal(text).value_or(2) <= 1; }, "must be a number from 0 to 1",
    "FRACTION");
// The upper bound is 2^64 - 1, the whole range of the uint64_t that holds the seed.
const CLI::Validator kSeed = check_text(
    [](const std::string& text) { return vb::parse_unsigned(text).has_value(); },
    "must be a whole number from 0 to 18446744073709551615", "SEED");
// The fallback of 65536 is one past the largest port, so text that is not a number fails. Checking
// here matters because the port is stored in 16 bits, where 70000 would wrap to 4464.
const CLI::Validator kPort = check_text(
    [](const std::string& text) { return vb::parse_unsigned(text).value_or(65536) <= 65535; },
    "must be a TCP port from 0 (any free port) to 65535", "PORT");
// Also lets an empty text through, which is how --web without a port arrives.
const CLI::Validator kOptionalPort = check_text(
    [](const std::string& text) { return text.empty() || vb::parse_unsigned(text).value_or(65536) <= 65535; },
    "must be a TCP port from 0 (any free port) to 65535", "PORT");
// An empty text is contained in any output, so as an expectation it would tell nothing about the
// program.
const CLI::Validator kNotEmpty = check_text([](const std::string& text) { return !text.empty(); },
                                            "must not be empty", "TEXT");

// The live page. --web takes an optional port (default 8000): put it after the
// ELF, or write --web=PORT, so that the ELF's name is not taken for the port.
void add_web_options(CLI::App& run, vb::RunOptions& options, CLI::Option* gdb) {
  // A function is used instead of a plain variable because three cases must be told apart: no
  // --web leaves web_port empty, --web alone gives 8000, and --web=PORT gives that port.
  CLI::Option* web =
      run.add_option_function<std::string>(
             "--web",
             [&options](const std::string& text) {
               // CLI11 runs the check before this function, so the number already fits 16 bits and
               // the fallback of 0 is there just to complete the expression.
               options.web_port = text.empty() ? uint16_t(8000) : uint16_t(vb::parse_unsigned(text).value_or(0));
             },
             "Serve a live page of the board on this TCP port (default 8000; 0: any free port): the LCD, LEDs, "
             "buttons, sensor targets, the console, the pins and the kernel; it runs at real time until the page "
             "says otherwise")
          ->expected(0, 1)
          ->check(kOptionalPort)
          ->excludes(gdb);
  // needs(web) turns this option without --web into a command-line error, so it is not silently
  // ignored. The two options below do the same.
  run.add_option("--web-host", options.web_host,
                 "Address the page is served on (default 127.0.0.1, this machine only); any other address must be "
                 "named here")
      ->needs(web);
  // These words must stay in step with web::parse_speed: one accepted here but unknown there would
  // make run_command start at real time.
  run.add_option("--web-speed", options.web_speed, "Speed the board starts at with --web: real (default), fast, pause")
      ->check(CLI::IsMember({"real", "fast", "pause"}))
      ->needs(web);
  run.add_option("--web-root", options.web_root, "Directory of the page's files (default: those the build made)")
      ->needs(web);
}

void add_run_options(CLI::App& run, vb::RunOptions& options) {
  // Without leading dashes the name makes this a positional argument. The file itself is not
  // checked here, so an unreadable one is reported by load_elf with the exit code for a bad ELF,
  // not as a usage error.
  run.add_option("elf", options.elf, "The program to run (an ARM ELF file)")->required();
  run.add_option("--timeout-ms", options.timeout_ms, "Stop after this much simulated time (milliseconds)")
      ->check(kPositiveMilliseconds);
  // For a vector CLI11 would otherwise take all the values that follow, and in `--expect ready
  // demo.elf` the ELF's name would become a second expectation. With extra arguments off, one
  // value is taken per use of the option; the other repeatable options rely on the same setting.
  run.add_option("--expect", options.expect,
                 "Pass once this text has been printed, through semihosting or on the console (repeatable: all must "
                 "appear)")
      ->allow_extra_args(false)
      ->check(kNotEmpty);
  run.add_option("--fail", options.fail,
                 "Fail as soon as this text is printed, through semihosting or on the console (repeatable)")
      ->allow_extra_args(false)
      ->check(kNotEmpty);
  // Kept as an optional, so that an expected status of 0 differs from no expectation at all.
  run.add_option("--expect-exit", options.expect_exit,
                 "Pass only if the program exits with this status (runs until it exits)");
  // The option is kept because others are tied to it: --gdb-host needs it, while --web and the
  // options listed at the end exclude it.
  CLI::Option* gdb =
      run.add_option("--gdb", options.gdb_port, "Wait for GDB on this TCP port before running")->check(kPort);
  run.add_option("--gdb-host", options.gdb_host, "Address to listen on for GDB (default 127.0.0.1)")->needs(gdb);
  run.add_option("--lcd-png", options.lcd_png, "Keep a PNG picture of the LCD in this file (every 100 ms of board time)");
  run.add_option("--lcd-text", options.lcd_text,
                 "Keep the LCD's text, 16 rows read against the program's font, in this file (every 100 ms of board time)");
  run.add_option("--vcd", options.vcd, "Write a logic trace of the LEDs and profiling pins to this VCD file");
  // The form of the value is not checked here. apply_stimuli parses it, along with the distances,
  // voltages, sweep and typed texts, and a bad one still ends with the usage exit code.
  run.add_option("--press", options.presses,
                 "Press a button at a simulated time: S2@120 (ms), held 50 ms, or S1@5+200 (held 200 ms); repeatable")
      ->allow_extra_args(false);
  run.add_option("--ir-distance", options.ir_distances,
                 "Infrared sensor's target in mm (default 300); MM@MS moves it there at that time; repeatable")
      ->allow_extra_args(false);
  CLI::Option* lidar_distance =
      run.add_option("--lidar-distance", options.lidar_distances,
                     "Lidar's target in mm (default 1000); MM@MS moves it there at that time; repeatable")
          ->allow_extra_args(false);
  // Both lidar options set the whole distance profile, so the two cannot be combined.
  run.add_option("--lidar-sweep", options.lidar_sweep,
                 "Lidar's target sweeping NEAR:FAR:PERIOD_MS: from NEAR mm out to FAR mm and back every PERIOD_MS "
                 "of board time, for ever (200 <= NEAR < FAR <= 8000); not with --lidar-distance")
      ->excludes(lidar_distance);
  run.add_option("--lidar-corrupt", options.lidar_corrupt, "Fraction of lidar frames sent corrupted (0 to 1)")
      ->check(kFraction);
  // Has an effect only with a --lidar-corrupt above 0, since the seed is handed over together with
  // the fraction.
  run.add_option("--lidar-seed", options.lidar_seed,
                 "Seed of the lidar's corruption (default 1): each seed gives its own pattern, the same on every run")
      ->check(kSeed);
  run.add_option("--adc", options.adc_voltages, "Fixed voltage on an ADC0 channel other than 3: 5=1.65; repeatable")
      ->allow_extra_args(false);
  // The default is an empty string, which is not in the list below but is not checked either, as
  // validators run on values that were given. console_kind then chooses from what stdin and stdout
  // are.
  run.add_option("--console", options.console,
                 "Host side of the console on UART0 (115200 8N1): terminal (raw; Ctrl-B presses S2 for 10 ms, Ctrl-] "
                 "quits, Ctrl-C goes to the board), pty (prints the pseudo-terminal to connect to), none. Default: terminal when stdin and "
                 "stdout are terminals, else stdin's bytes")
      ->check(CLI::IsMember({"terminal", "pty", "none"}));
  run.add_option("--type", options.typed,
                 "Type this on the console at the start, or TEXT@MS at that simulated time (after the firmware "
                 "has set up its UART, or it is lost); escapes \\r \\n \\t "
                 "\\\\ \\xHH; sent at the line rate (see --type-pace); repeatable")
      ->allow_extra_args(false);
  // One pace applies to all --type texts; it is handed to schedule_typing with each of them.
  run.add_option("--type-pace", options.type_pace_ms,
                 "Type each --type character this many ms after the one before, rather than back to back: a "
                 "program that reads its console only now and then (the test program's 16-byte receive FIFO, "
                 "read on the interpreter's turn) loses characters that come at the full line rate")
      ->check(kMilliseconds);
  run.add_flag("--quiet,-q", options.quiet, "Do not echo the program's output; report only failures");
  run.add_flag("--zero-wait-flash", options.zero_wait_flash,
               "Read flash with zero wait states (default: the chip's wait states, prefetch and cache)");
  run.add_flag("--no-jit", options.no_jit,
               "Run on the interpreter alone rather than on translated blocks (same results, slower)");
  // run_under_gdb uses neither a time limit nor expectations, so these options are refused with
  // --gdb instead of being ignored. get_option throws for a name not yet added, so the loop must
  // follow the definitions above.
  for (const char* excluded : {"--timeout-ms", "--expect", "--fail", "--expect-exit"})
    gdb->excludes(run.get_option(excluded));
  add_web_options(run, options, gdb);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(kDescription, "vboard");
  app.footer(kFooter);
  // Plain `vboard` without a subcommand is thereby a command-line error.
  app.require_subcommand(1);
  // CLI11 keeps references to these fields and fills them in while parsing, so the object must
  // outlive app.parse.
  vb::RunOptions options;
  CLI::App* run = app.add_subcommand("run", "Run an ELF on the virtual board");
  add_run_options(*run, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also reports --help by throwing, with a code of 0. app.exit prints the help or the
    // error; its other codes are folded into kUsage, so that they cannot be mistaken for results
    // of a run.
    return app.exit(error) == 0 ? 0 : vb::exit_code::kUsage;
  }
  // Outside the try block, so it is reached only after a successful parse and its result becomes
  // the exit code of the process unchanged.
  return vb::run_command(options);
}
