// The host's side of the board's console: where the terminal's keystrokes
// come from and where UART0's output goes.
//
//   terminal  stdin and stdout, stdin in raw mode: every key goes to the board
//             as typed, Ctrl-C included (as byte 0x03), but for two control
//             keys: Ctrl-B (0x02) presses the LaunchPad's S2 and Ctrl-] (0x1D,
//             as in telnet) quits vboard. The terminal's settings are
//             restored on every way out: normal return, exit(), SIGTERM, SIGHUP.
//   stream    stdin is not a terminal (a pipe, a file, CI): its bytes are read
//             as the board needs them, until end of file, with no terminal
//             settings.
//   pty       a new pseudo-terminal whose path is printed; picocom, screen or
//             socat connect to it and see the board's console.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vb {

class ConsoleEndpoint {
 public:
  static constexpr char kPressS2Key = 0x02;  // Ctrl-B
  static constexpr char kQuitKey = 0x1D;     // Ctrl-]

  enum class Kind { Terminal, Stream, Pty };

  // Nothing (and a message in `error`) if the endpoint cannot be opened.
  static std::unique_ptr<ConsoleEndpoint> open(Kind kind, std::string* error = nullptr);
  // A terminal or stream endpoint over descriptors the caller has set up and
  // keeps: nothing is changed in their settings nor closed (tests use pipes).
  static std::unique_ptr<ConsoleEndpoint> over(Kind kind, int input_fd, int output_fd);
  ~ConsoleEndpoint();
  ConsoleEndpoint(const ConsoleEndpoint&) = delete;
  ConsoleEndpoint& operator=(const ConsoleEndpoint&) = delete;

  Kind kind() const { return kind_; }
  // A person is at the other end: the board should not race ahead of real time.
  bool interactive() const { return kind_ != Kind::Stream; }
  // Ctrl-B and Ctrl-] are vboard's own keys rather than bytes for the board.
  bool has_control_keys() const { return kind_ == Kind::Terminal; }
  const std::string& pty_path() const { return pty_path_; }

  // The bytes that arrive within `wait_ms` (0: only those already there; -1:
  // until some come or the input ends), at most about kMaxRead of them.
  std::string read(int wait_ms);
  static constexpr size_t kMaxRead = 4096;
  bool input_closed() const { return input_closed_; }
  void write(std::string_view bytes);

 private:
  ConsoleEndpoint(Kind kind, int input_fd, int output_fd);

  Kind kind_;
  int input_fd_, output_fd_;
  bool restores_terminal_ = false;  // this endpoint put stdin in raw mode
  int pty_slave_fd_ = -1;  // held open so the pty survives clients coming and going
  std::string pty_path_;
  bool input_closed_ = false;
};

}  // namespace vb
