// Joins a host console endpoint to the board's terminal on UART0 while a run
// goes on: UART0's output is written to the host as it is decoded, and host
// input is typed on the terminal at a steady pace (PacedTyping: one character
// per poll, and after a line end a wait for the program's answer), checked
// every kPollPeriod of simulated time.
//
// With a person at the other end (a raw terminal or a pty), simulated time
// is paced to at most real time: the board runs as fast as it can until it is
// ahead of the clock on the wall, then waits for input or for the clock, so
// an idle firmware does not spin the host's CPU. Another front end that sets
// the board's speed itself (the live page) takes that job over:
// leave_pacing_to_others(). A stream of input (a pipe or
// a file) is read only as the typing needs it, and the board waits for it:
// what is typed at which simulated time depends on the bytes alone, never on
// how the pipe happened to deliver them, so the same input gives the same run.
// Once the stream ends and its last byte is typed, the session stops polling.
//
// On a terminal two keys are not typed: Ctrl-B presses S2 for kS2Hold of
// simulated time, from the moment the key is read; Ctrl-] stops the run and
// drops whatever came after it.
#pragma once

#include <chrono>

#include "Board.h"
#include "chip/ScheduledEvent.h"
#include "console/ConsoleEndpoint.h"
#include "session/PacedTyping.h"

namespace vb {

class ConsoleSession {
 public:
  static constexpr Picos kPollPeriod = kPicosPerMs;
  // Long enough for the firmware to see the falling edge, and short enough
  // that keystrokes 20 ms apart, which its debouncing accepts, are each a press.
  static constexpr Picos kS2Hold = 10 * kPicosPerMs;
  // After a line end: the program's answer has ended once the console has been
  // quiet this long; a program that never goes quiet gets the next line after
  // kLongestLineWait.
  static constexpr Picos kQuietAfterLine = PacedTyping::kQuietAfterLine;
  static constexpr Picos kLongestLineWait = PacedTyping::kLongestLineWait;
  static constexpr Picos kLongestStartWait = PacedTyping::kLongestStartWait;
  // Input read but not typed yet, at most: beyond it the host's side waits.
  static constexpr size_t kMaxPending = 64 * 1024;

  // echo_output: write UART0's output to the endpoint (a pty always gets it).
  ConsoleSession(Board& board, ConsoleEndpoint& endpoint, bool echo_output);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // The user pressed the quit key; the run has been asked to stop.
  bool quit() const { return quit_; }
  // The terminal is read without waiting: someone else keeps the board to real time.
  void leave_pacing_to_others() { paces_real_time_ = false; }

 private:
  void poll();
  int milliseconds_ahead_of_real_time() const;
  void take_input(std::string_view bytes);
  void take_control_key(char key);
  void type_next();

  Board& board_;
  ConsoleEndpoint& endpoint_;
  ScheduledEvent poll_event_;
  int echo_listener_ = -1;
  bool quit_ = false;
  bool paces_real_time_ = true;
  PacedTyping typing_;  // read from the host, not typed yet
  Picos started_at_;
  std::chrono::steady_clock::time_point wall_start_;
};

}  // namespace vb
