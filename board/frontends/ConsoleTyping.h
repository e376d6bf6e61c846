// Text typed on the console from the command line: `--type TEXT` types at the
// start of the run, `--type TEXT@MS` at that simulated time. C escapes stand for
// control characters: \r \n \t \\ \xHH (so "help\r" is "help" and Enter).
#pragma once

#include <optional>
#include <string>

namespace vb {

class Board;

struct TypedText {
  std::string bytes;
  double at_ms = 0;
};

std::optional<TypedText> parse_typed_text(const std::string& text);

// Queues the text on the board's terminal at its time.
void schedule_typing(Board& board, const TypedText& typed);

}  // namespace vb
