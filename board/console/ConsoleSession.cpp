#include "console/ConsoleSession.h"

#include <algorithm>
#include <string>

#include "session/Stimuli.h"

namespace vb {

ConsoleSession::ConsoleSession(Board& board, ConsoleEndpoint& endpoint, bool echo_output)
    : board_(board),
      endpoint_(endpoint),
      poll_event_(board.machine()),
      typing_(board),
      started_at_(board.now()),
      wall_start_(std::chrono::steady_clock::now()) {
  if (echo_output || endpoint.kind() == ConsoleEndpoint::Kind::Pty)
    echo_listener_ = board_.console().add_listener([this](const std::string& text, size_t first_new) {
      endpoint_.write(std::string_view(text).substr(first_new));
    });
  // The first look at the host comes one period in, once the firmware has had
  // a moment to set up its UART: piped input is not typed into a dead line.
  poll_event_.schedule_at(board_.now() + kPollPeriod, [this] { poll(); });
}

ConsoleSession::~ConsoleSession() {
  if (echo_listener_ >= 0) board_.console().remove_listener(echo_listener_);
}

// Runs at simulated times started_at_ + n × kPollPeriod.
void ConsoleSession::poll() {
  if (endpoint_.interactive()) {
    const int wait_ms = paces_real_time_ ? milliseconds_ahead_of_real_time() : 0;
    if (typing_.pending() < kMaxPending) take_input(endpoint_.read(wait_ms));
  }
  if (!quit_) type_next();
  if (quit_ || (endpoint_.input_closed() && typing_.pending() == 0)) return;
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
  if (typing_.pending() == 0 && !endpoint_.interactive() && !endpoint_.input_closed())
    take_input(endpoint_.read(-1));
  typing_.type_next();
}

// Bytes between control keys are queued in order; nothing after the quit key is.
void ConsoleSession::take_input(std::string_view bytes) {
  static constexpr char kControlKeys[] = {ConsoleEndpoint::kPressS2Key, ConsoleEndpoint::kQuitKey, '\0'};
  while (!quit_) {
    const size_t key = endpoint_.has_control_keys() ? bytes.find_first_of(kControlKeys) : std::string_view::npos;
    const std::string_view typed = bytes.substr(0, key);
    typing_.add(typed);
    if (key == std::string_view::npos) return;
    take_control_key(bytes[key]);
    bytes.remove_prefix(key + 1);
  }
}

void ConsoleSession::take_control_key(char key) {
  if (key == ConsoleEndpoint::kPressS2Key) return press_for(board_.launchpad().s2(), board_.now(), kS2Hold);
  quit_ = true;
  // What came before the quit key goes out at once, as it would unpaced.
  typing_.flush();
  endpoint_.write("\n");  // vboard's last words start on a line of their own
  board_.machine().request_stop();
}

}  // namespace vb
