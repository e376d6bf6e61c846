// Text typed on the console from the command line: `--type TEXT` types at the
// start of the run, `--type TEXT@MS` at that simulated time. C escapes stand for
// control characters: \r \n \t \\ \xHH (so "help\r" is "help" and Enter).
#pragma once

#include <optional>
#include <string>

#include "core/Machine.h"

namespace vb {

class Board;

struct TypedText {
  std::string bytes;
  double at_ms = 0;
};

std::optional<TypedText> parse_typed_text(const std::string& text);

// Queues the text on the board's terminal at its time: back to back at the
// line rate, or with `pace` > 0 one character every `pace` of board time, for
// a program that reads its input more slowly than the line delivers it.
void schedule_typing(Board& board, const TypedText& typed, Picos pace = 0);

}  // namespace vb
