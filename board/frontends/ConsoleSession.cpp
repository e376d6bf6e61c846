#include "frontends/ConsoleSession.h"

#include <algorithm>
#include <string>

#include "frontends/Stimuli.h"

namespace vb {
namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

ConsoleSession::ConsoleSession(Board& board, ConsoleEndpoint& endpoint, bool echo_output)
    : board_(board),
      endpoint_(endpoint),
      poll_event_(board.machine()),
      program_spoke_(!board.console_output().empty()),
      line_ended_at_(board.now()),
      started_at_(board.now()),
      wall_start_(std::chrono::steady_clock::now()) {
  if (echo_output || endpoint.kind() == ConsoleEndpoint::Kind::Pty)
    echo_listener_ = board_.console().add_listener([this](const std::string& text, size_t first_new) {
      endpoint_.write(std::string_view(text).substr(first_new));
    });
  quiet_listener_ = board_.console().add_listener([this](const std::string&, size_t) {
    last_output_at_ = board_.now();
    program_spoke_ = true;
  });
  // The first look at the host comes one period in, once the firmware has had
  // a moment to set up its UART: piped input is not typed into a dead line.
  poll_event_.schedule_at(board_.now() + kPollPeriod, [this] { poll(); });
}

ConsoleSession::~ConsoleSession() {
  if (echo_listener_ >= 0) board_.console().remove_listener(echo_listener_);
  board_.console().remove_listener(quiet_listener_);
}

// Runs at simulated times started_at_ + n × kPollPeriod.
void ConsoleSession::poll() {
  if (endpoint_.interactive()) {
    const int wait_ms = milliseconds_ahead_of_real_time();
    if (pending_.size() < kMaxPending) take_input(endpoint_.read(wait_ms));
  }
  if (!quit_) type_next();
  if (quit_ || (endpoint_.input_closed() && pending_.empty())) return;
  poll_event_.schedule_at(board_.now() + kPollPeriod, [this] { poll(); });
}

int ConsoleSession::milliseconds_ahead_of_real_time() const {
  const auto wall = std::chrono::steady_clock::now() - wall_start_;
  const auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
  const auto simulated_ms = static_cast<long long>((board_.now() - started_at_) / kPicosPerMs);
  return static_cast<int>(std::clamp<long long>(simulated_ms - wall_ms, 0, 1000));
}

// Types the next character, if its time has come. A stream is read here, and
// only here, when nothing is pending: the board waits for its bytes.
void ConsoleSession::type_next() {
  if (pending_.empty() && !endpoint_.interactive() && !endpoint_.input_closed()) take_input(endpoint_.read(-1));
  if (pending_.empty() || waits_after_line(pending_.front())) return;
  const char next = pending_.front();
  pending_.pop_front();
  board_.type(std::string_view(&next, 1));
  if (is_line_end(next)) line_ended_at_ = board_.now();
  after_line_end_ = is_line_end(next);
}

// The end of a line ("\r", "\n" or both) goes out whole; what follows it waits
// for the program's answer to end, and the first character for its first words.
bool ConsoleSession::waits_after_line(char next) const {
  if (!after_line_end_ || is_line_end(next)) return false;
  const Picos now = board_.now();
  if (!program_spoke_) return now - line_ended_at_ < kLongestStartWait;
  const Picos quiet_since = std::max(line_ended_at_, last_output_at_);
  return now - quiet_since < kQuietAfterLine && now - line_ended_at_ < kLongestLineWait;
}

// Bytes between control keys are queued in order; nothing after the quit key is.
void ConsoleSession::take_input(std::string_view bytes) {
  static constexpr char kControlKeys[] = {ConsoleEndpoint::kPressS2Key, ConsoleEndpoint::kQuitKey, '\0'};
  while (!quit_) {
    const size_t key = endpoint_.has_control_keys() ? bytes.find_first_of(kControlKeys) : std::string_view::npos;
    const std::string_view typed = bytes.substr(0, key);
    pending_.insert(pending_.end(), typed.begin(), typed.end());
    if (key == std::string_view::npos) return;
    take_control_key(bytes[key]);
    bytes.remove_prefix(key + 1);
  }
}

void ConsoleSession::take_control_key(char key) {
  if (key == ConsoleEndpoint::kPressS2Key) return press_for(board_.launchpad().s2(), board_.now(), kS2Hold);
  quit_ = true;
  // What came before the quit key goes out at once, as it would unpaced.
  board_.type(std::string(pending_.begin(), pending_.end()));
  pending_.clear();
  endpoint_.write("\n");  // vboard's last words start on a line of their own
  board_.machine().request_stop();
}

}  // namespace vb
