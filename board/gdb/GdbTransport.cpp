/*
 * Carries the debugger's byte stream over IPv4 TCP. A Listener binds the address and returns the
 * descriptor of an accepted client; a Connection built on that descriptor owns it, reads with a
 * timeout and writes until everything is sent. In both classes an fd_ of -1 means there is no
 * socket.
 */
#include "gdb/GdbTransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vb::gdb {
namespace {

// Has to run right after the failed call, before anything else changes errno.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Resolves host to an IPv4 address; the loopback address by default.
bool resolve(const std::string& host, in_addr* out, std::string* error) {
  if (host.empty() || host == "localhost") {
    out->s_addr = htonl(INADDR_LOOPBACK);
    return true;
  }
  if (inet_pton(AF_INET, host.c_str(), out) == 1) return true;
  addrinfo hints{};
  // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    *error = "cannot resolve host '" + host + "'";
    return false;
  }
  *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

Connection::~Connection() { close(); }

void Connection::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close harmless: GdbStub::serve closes explicitly and the destructor closes
  // again.
  fd_ = -1;
}

long Connection::read_some(char* buffer, size_t size, int timeout_ms) {
  if (fd_ < 0) return -1;
  pollfd waiting{fd_, POLLIN, 0};
  int ready = ::poll(&waiting, 1, timeout_ms);
  // A signal counts as a timeout, so even an unlimited wait may return 0 early.
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  ssize_t got = ::recv(fd_, buffer, size, 0);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  // recv gives 0 when the peer has shut down; that becomes -1 because 0 already means "nothing
  // yet".
  return got > 0 ? got : -1;
}

size_t Connection::available() const {
  int count = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<size_t>(count);
}

bool Connection::write_all(std::string_view data) {
  while (!data.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process. send may also take only part: 1000 of 4096 bytes leaves 3096 for the next
    // round.
    ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return data.empty();
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

bool Listener::listen(const std::string& host, uint16_t port, std::string* error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!resolve(host, &address.sin_addr, error)) return false;
  // Kept in the member at once, so that the destructor closes it if bind or listen fails below.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return *error = errno_text("socket"), false;
  // Lets a restarted program bind the port while old connections linger in TIME_WAIT.
  int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return *error = errno_text("bind"), false;
  if (::listen(fd_, 1) != 0) return *error = errno_text("listen"), false;
  // Reads back the port the kernel chose when 0 was asked for.
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

int Listener::accept_one(std::string* error) {
  int client = -1;
  do {
    client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client < 0) {
    *error = errno_text("accept");
    return -1;
  }
  int yes = 1;  // packets are small and latency-bound
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return client;
}

}  // namespace vb::gdb
