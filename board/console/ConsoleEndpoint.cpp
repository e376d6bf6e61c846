#include "console/ConsoleEndpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vb {
namespace {

// The terminal's settings before raw mode, restored however the process ends.
struct termios g_saved_terminal;
volatile sig_atomic_t g_terminal_raw = 0;

void restore_terminal() {
  if (!g_terminal_raw) return;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
  g_terminal_raw = 0;
}

extern "C" void restore_and_reraise(int signal_number) {
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Raw input, but output processing stays on so that "\n" from semihosting
// still starts a new line.
bool enter_raw_mode() {
  if (tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return false;
  struct termios raw = g_saved_terminal;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
  g_terminal_raw = 1;
  static bool hooks_installed = false;
  if (!hooks_installed) {
    std::atexit(restore_terminal);
    for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV}) std::signal(s, restore_and_reraise);
    hooks_installed = true;
  }
  return true;
}

void make_raw(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

std::unique_ptr<ConsoleEndpoint> fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return nullptr;
}

}  // namespace

ConsoleEndpoint::ConsoleEndpoint(Kind kind, int input_fd, int output_fd)
    : kind_(kind), input_fd_(input_fd), output_fd_(output_fd) {}

std::unique_ptr<ConsoleEndpoint> ConsoleEndpoint::open(Kind kind, std::string* error) {
  if (kind == Kind::Terminal && !enter_raw_mode()) return fail(error, "cannot put the terminal in raw mode");
  if (kind != Kind::Pty) {
    auto endpoint = over(kind, STDIN_FILENO, STDOUT_FILENO);
    endpoint->restores_terminal_ = kind == Kind::Terminal;
    return endpoint;
  }
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return fail(error, "cannot create a pty");
  const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  int slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  if (slave < 0) {
    auto failed = fail(error, "cannot open the pty");
    ::close(master);
    return failed;
  }
  make_raw(slave);
  // Output nobody reads must not stall the board once the pty's buffer is full.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  auto endpoint = std::unique_ptr<ConsoleEndpoint>(new ConsoleEndpoint(kind, master, master));
  endpoint->pty_slave_fd_ = slave;
  endpoint->pty_path_ = name;
  return endpoint;
}

std::unique_ptr<ConsoleEndpoint> ConsoleEndpoint::over(Kind kind, int input_fd, int output_fd) {
  if (kind == Kind::Pty) return nullptr;  // a pty endpoint owns its pty
  return std::unique_ptr<ConsoleEndpoint>(new ConsoleEndpoint(kind, input_fd, output_fd));
}

namespace {

// Closing the pty hangs it up and drops what its client has not read yet:
// give the client up to a second to read the board's last words. The kernel
// moves written bytes to the reading side a little later, hence the pause.
void wait_for_client_to_read(int slave_fd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int tries = 0; tries < 100; ++tries) {
    int unread = 0;
    if (ioctl(slave_fd, FIONREAD, &unread) != 0 || unread == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

ConsoleEndpoint::~ConsoleEndpoint() {
  if (restores_terminal_) restore_terminal();
  if (kind_ == Kind::Pty) {
    wait_for_client_to_read(pty_slave_fd_);
    ::close(pty_slave_fd_);
    ::close(input_fd_);
  }
}

std::string ConsoleEndpoint::read(int wait_ms) {
  std::string bytes;
  if (input_closed_) return bytes;
  struct pollfd p{input_fd_, POLLIN, 0};
  while (bytes.size() < kMaxRead && ::poll(&p, 1, bytes.empty() ? wait_ms : 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
    char buffer[256];
    ssize_t n = ::read(input_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {
      input_closed_ = kind_ != Kind::Pty;  // a pty outlives its clients
      break;
    }
    bytes.append(buffer, size_t(n));
  }
  return bytes;
}

void ConsoleEndpoint::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(output_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody reads: the board does not wait for the host
    bytes.remove_prefix(size_t(n));
  }
}

}  // namespace vb
