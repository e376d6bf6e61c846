// The exit codes of `vboard run`. They are part of the command's interface
// (scripts and CI depend on them): keep them stable.
//
// The program's own semihosting exit status passes through as 1..63, so the
// board's own outcomes live at 64 and above where they cannot be mistaken for it.
#pragma once

namespace vb::exit_code {

constexpr int kPassed = 0;
constexpr int kProgramStatusMax = 63;     // also stands for statuses outside 1..63
constexpr int kExpectationFailed = 64;    // a --fail text, a missing --expect text, a wrong --expect-exit
constexpr int kTimeLimit = 65;            // time limit reached, no expectation deciding
constexpr int kFault = 66;                // lockup (fault in HardFault/NMI) or other fault stop
constexpr int kUnmapped = 67;             // access to an address nothing models
constexpr int kBadElf = 68;               // the ELF is missing, unreadable or unfit for the board
constexpr int kUsage = 69;                // bad command line
constexpr int kGdbError = 70;             // the GDB port (or the page's port) could not be opened
constexpr int kPortError = kGdbError;
constexpr int kOutputError = 71;          // an output file (--vcd, --lcd-png, --lcd-text) failed to be written
constexpr int kInterrupted = 130;         // stopped by Ctrl-C

// Maps a program's exit status to vboard's exit code.
constexpr int from_program_status(int status) {
  return status >= 0 && status <= kProgramStatusMax ? status : kProgramStatusMax;
}

}  // namespace vb::exit_code
