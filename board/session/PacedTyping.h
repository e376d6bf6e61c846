// Typing on the board's console at a pace a slow reader keeps up with: one
// character per call of type_next() (a front end calls it every millisecond
// of board time), and after the end of a line the next character waits until
// the program has been quiet on the console for kQuietAfterLine (at most
// kLongestLineWait). The first character waits, as after a line, for the
// program's first words on the console (its banner or prompt: until then it
// may not read its console at all), or for kLongestStartWait of a program
// that says nothing. Text pasted into a terminal thus reaches a program that
// reads its console only now and then (the test program's receive FIFO holds
// 15 characters and its interpreter reads it on its turn, about every 2 ms)
// without losing any of it; at the full line rate it would.
#pragma once

#include <deque>
#include <string_view>

#include "Board.h"

namespace vb {

class PacedTyping {
 public:
  static constexpr Picos kQuietAfterLine = 5 * kPicosPerMs;
  static constexpr Picos kLongestLineWait = 500 * kPicosPerMs;
  static constexpr Picos kLongestStartWait = 5000 * kPicosPerMs;

  explicit PacedTyping(Board& board);
  ~PacedTyping();
  PacedTyping(const PacedTyping&) = delete;
  PacedTyping& operator=(const PacedTyping&) = delete;

  void add(std::string_view bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }
  size_t pending() const { return pending_.size(); }
  // Types the next character if its time has come.
  void type_next();
  // Types everything pending at once, unpaced.
  void flush();

 private:
  bool waits_after_line(char next) const;

  Board& board_;
  std::deque<char> pending_;
  int quiet_listener_ = -1;
  bool after_line_end_ = true;  // the start counts as the end of a line
  bool program_spoke_;          // the program has written on its console
  Picos line_ended_at_, last_output_at_ = 0;
};

}  // namespace vb
