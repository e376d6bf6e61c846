// The application on a virtual board: the firmware ELF loaded, the console
// driven a command at a time, and the application's state read from memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Board.h"
#include "kernel/osasm_layout.h"

namespace system_test {

inline constexpr const char* kPrompt = "\n\r>";
inline constexpr uint32_t kMaxThreads = MAX_THREADS;
inline constexpr uint32_t kTcbWords = TCB_WORDS;  // TCB_t: stackPointer, Id, Next, Priority, BlockPt, Sleep, Pid
inline constexpr uint32_t kStackWords = 128;
inline constexpr uint32_t kStackMarginWords = 8;
inline constexpr uint32_t kRunSamples = 10000;
// The 10 s measurement run starts at launch, just before the first prompt.
inline constexpr double kRunAfterPromptMs = 10'300;

inline vb::Picos ms(double value) { return vb::Picos(value * double(vb::kPicosPerMs)); }
// `text` as a screen row reads: blanks up to the row's 21 columns.
std::string padded(const std::string& text);

class AppBoard {
 public:
  // Loads the application; fails the test if the ELF is missing.
  AppBoard();

  // Runs until the interpreter's first prompt; fails the test if it never comes.
  void runToPrompt();
  // Types `line` and a carriage return; returns what the board printed up to
  // and including the next prompt (empty, with a test failure, if none came).
  std::string command(const std::string& line);
  // Runs until simulated time `ms` since reset (no-op if already past).
  void runUntilMs(double ms);
  // Runs in steps of `step` until `done()` holds; false if `limitMs` of
  // simulated time pass first, so that a fault fails the test instead of
  // holding it for ever.
  template <class Done>
  bool runWhileNot(Done done, vb::Picos step, double limitMs) {
    const vb::Picos limit = board.now() + ms(limitMs);
    while (!done()) {
      if (board.now() >= limit) return false;
      board.run_until(std::min(limit, board.now() + step));
    }
    return true;
  }

  uint32_t word(const std::string& symbol);
  uint32_t wordAt(uint32_t address);
  std::vector<uint32_t> words(const std::string& symbol, size_t count);
  // Identifiers of the threads in use, by slot; 0 for a free slot.
  std::vector<uint32_t> threadIds();
  uint32_t threadsInUse();
  // Row `row` of the LCD read as text against the application's font.
  std::string screenRow(unsigned row);
  // Slots whose stack row no longer holds OS_Init's pattern in its lowest
  // `margin` words: a thread there came within that many words of overflowing.
  std::vector<uint32_t> slotsNearStackEnd(uint32_t margin);

  double nowMs() const { return double(board.now()) / double(vb::kPicosPerMs); }
  const vb::St7735& panel() { return board.launchpad().lcd().panel(); }

  vb::Board board;
};

}  // namespace system_test
