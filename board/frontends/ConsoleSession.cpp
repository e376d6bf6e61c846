#include "frontends/ConsoleSession.h"

#include <algorithm>

#include "frontends/Stimuli.h"

namespace vb {

ConsoleSession::ConsoleSession(Board& board, ConsoleEndpoint& endpoint, bool echo_output)
    : board_(board),
      endpoint_(endpoint),
      poll_event_(board.machine()),
      started_at_(board.now()),
      wall_start_(std::chrono::steady_clock::now()) {
  if (echo_output || endpoint.kind() == ConsoleEndpoint::Kind::Pty)
    listener_ = board_.console().add_listener([this](const std::string& text, size_t first_new) {
      endpoint_.write(std::string_view(text).substr(first_new));
    });
  // The first look at the host comes one period in, once the firmware has had
  // a moment to set up its UART: piped input is not typed into a dead line.
  poll_event_.schedule_at(board_.now() + kPollPeriod, [this] { poll(); });
}

ConsoleSession::~ConsoleSession() {
  if (listener_ >= 0) board_.console().remove_listener(listener_);
}

// Runs at simulated times started_at_ + n × kPollPeriod.
void ConsoleSession::poll() {
  const int wait_ms = endpoint_.interactive() ? milliseconds_ahead_of_real_time() : 0;
  take_input(endpoint_.read(wait_ms));
  if (quit_ || endpoint_.input_closed()) return;
  poll_event_.schedule_at(board_.now() + kPollPeriod, [this] { poll(); });
}

int ConsoleSession::milliseconds_ahead_of_real_time() const {
  const auto wall = std::chrono::steady_clock::now() - wall_start_;
  const auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
  const auto simulated_ms = static_cast<long long>((board_.now() - started_at_) / kPicosPerMs);
  return static_cast<int>(std::clamp<long long>(simulated_ms - wall_ms, 0, 1000));
}

// Bytes between control keys are typed in order; nothing after the quit key is.
void ConsoleSession::take_input(std::string_view bytes) {
  static constexpr char kControlKeys[] = {ConsoleEndpoint::kPressS2Key, ConsoleEndpoint::kQuitKey, '\0'};
  if (!endpoint_.has_control_keys()) return board_.type(bytes);
  while (!quit_) {
    const size_t key = bytes.find_first_of(kControlKeys);
    board_.type(bytes.substr(0, key));
    if (key == std::string_view::npos) return;
    take_control_key(bytes[key]);
    bytes.remove_prefix(key + 1);
  }
}

void ConsoleSession::take_control_key(char key) {
  if (key == ConsoleEndpoint::kPressS2Key) return press_for(board_.launchpad().s2(), board_.now(), kS2Hold);
  quit_ = true;
  endpoint_.write("\n");  // vboard's last words start on a line of their own
  board_.machine().request_stop();
}

}  // namespace vb
