// Joins a host console endpoint to the board's terminal on UART0 while a run
// goes on: UART0's output is written to the host as it is decoded, and host
// input is picked up every kPollPeriod of simulated time and queued on the
// terminal, which sends it at the line rate (nothing is dropped on the way).
//
// With a person at the other end (a raw terminal or a pty), simulated time
// is paced to at most real time: the board runs as fast as it can until it is
// ahead of the clock on the wall, then waits for input or for the clock, so
// an idle firmware does not spin the host's CPU. A stream of input is served
// without pacing; once it ends, the session stops polling.
//
// On a terminal two keys are not typed: Ctrl-B presses S2 for kS2Hold of
// simulated time, from the moment the key is read; Ctrl-] stops the run and
// drops whatever came after it.
#pragma once

#include <chrono>

#include "Board.h"
#include "chip/ScheduledEvent.h"
#include "frontends/ConsoleEndpoint.h"

namespace vb {

class ConsoleSession {
 public:
  static constexpr Picos kPollPeriod = kPicosPerMs;
  // Long enough for the firmware to see the falling edge, and short enough
  // that keystrokes 20 ms apart, which its debouncing accepts, are each a press.
  static constexpr Picos kS2Hold = 10 * kPicosPerMs;

  // echo_output: write UART0's output to the endpoint (a pty always gets it).
  ConsoleSession(Board& board, ConsoleEndpoint& endpoint, bool echo_output);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // The user pressed the quit key; the run has been asked to stop.
  bool quit() const { return quit_; }

 private:
  void poll();
  int milliseconds_ahead_of_real_time() const;
  void take_input(std::string_view bytes);
  void take_control_key(char key);

  Board& board_;
  ConsoleEndpoint& endpoint_;
  ScheduledEvent poll_event_;
  int listener_ = -1;
  bool quit_ = false;
  Picos started_at_;
  std::chrono::steady_clock::time_point wall_start_;
};

}  // namespace vb
