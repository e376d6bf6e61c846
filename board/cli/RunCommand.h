// `vboard run`: loads an ELF onto a fresh board, runs it (or serves GDB) and
// turns the outcome into the process exit code (see ExitCodes.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vb {

struct RunOptions {
  std::string elf;
  std::optional<double> timeout_ms;  // simulated milliseconds; none = no limit
  std::vector<std::string> expect;
  std::vector<std::string> fail;
  std::optional<int> expect_exit;
  std::optional<uint16_t> gdb_port;
  std::string gdb_host = "127.0.0.1";
  std::string lcd_png;               // picture of the LCD, kept up to date during the run
  std::string lcd_text;              // the LCD's text, read against the program's font, likewise
  std::string vcd;                   // logic trace of the LEDs and profiling pins
  std::vector<std::string> presses;  // button presses, e.g. "S2@120" or "S1@5+200"
  std::vector<std::string> ir_distances;  // the sensor's target: "300" or "500@100" (mm from ms)
  std::vector<std::string> lidar_distances;  // the lidar's target: "500" or "800@100" (mm from ms)
  std::string lidar_sweep;  // the lidar's target sweeping "NEAR:FAR:PERIOD_MS"; excludes lidar_distances
  double lidar_corrupt = 0;                   // fraction of lidar frames sent with a bad checksum
  uint64_t lidar_seed = 1;
  std::vector<std::string> adc_voltages;  // fixed channel voltages, e.g. "5=1.65"
  // Host side of the console on UART0: "terminal", "pty" or "none"; empty picks
  // the terminal when stdin and stdout are terminals, else stdin's bytes if
  // stdin is not a terminal, else none.
  std::string console;
  std::vector<std::string> typed;  // text typed on the console: "help\r" or "help\r@250" (ms)
  double type_pace_ms = 0;         // gap between typed characters; 0: back to back at the line rate
  bool quiet = false;  // do not echo the program's output (semihosting and console); report only failures
  bool no_jit = false;           // the interpreter alone, without translated blocks
  bool zero_wait_flash = false;  // time flash reads with zero wait states instead of the chip's read path
  // The live page: served on web_host:web_port (0: any free port) while the board runs.
  std::optional<uint16_t> web_port;
  std::string web_host = "127.0.0.1";
  std::string web_speed = "real";  // the speed the page starts at: real, fast or pause
  std::string web_root;            // the page's files; empty: those the build made
};

int run_command(const RunOptions& options);

}  // namespace vb
