#include "session/PacedTyping.h"

#include <algorithm>
#include <string>

namespace vb {
namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

PacedTyping::PacedTyping(Board& board)
    : board_(board), program_spoke_(!board.console_output().empty()), line_ended_at_(board.now()) {
  quiet_listener_ = board_.console().add_listener([this](const std::string&, size_t) {
    last_output_at_ = board_.now();
    program_spoke_ = true;
  });
}

PacedTyping::~PacedTyping() { board_.console().remove_listener(quiet_listener_); }

void PacedTyping::type_next() {
  if (pending_.empty() || waits_after_line(pending_.front())) return;
  const char next = pending_.front();
  pending_.pop_front();
  board_.type(std::string_view(&next, 1));
  if (is_line_end(next)) line_ended_at_ = board_.now();
  after_line_end_ = is_line_end(next);
}

void PacedTyping::flush() {
  board_.type(std::string(pending_.begin(), pending_.end()));
  pending_.clear();
}

// The end of a line ("\r", "\n" or both) goes out whole; what follows it waits
// for the program's answer to end, and the first character for its first words.
bool PacedTyping::waits_after_line(char next) const {
  if (!after_line_end_ || is_line_end(next)) return false;
  const Picos now = board_.now();
  if (!program_spoke_) return now - line_ended_at_ < kLongestStartWait;
  const Picos quiet_since = std::max(line_ended_at_, last_output_at_);
  return now - quiet_since < kQuietAfterLine && now - line_ended_at_ < kLongestLineWait;
}

}  // namespace vb
