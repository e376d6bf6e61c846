// The TCP side of the GDB stub: one listening socket, one client at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vb::gdb {

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads what is available, waiting up to timeout_ms (-1: forever).
  // Returns the byte count, 0 on timeout, -1 once the peer has closed.
  long read_some(char* buffer, size_t size, int timeout_ms);
  // The bytes already received and not yet read (0 when closed or unknown).
  size_t available() const;
  bool write_all(std::string_view data);
  void close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_;
};

class Listener {
 public:
  ~Listener();
  // Binds and listens; "localhost" and "" mean the loopback address.
  bool listen(const std::string& host, uint16_t port, std::string* error);
  // Blocks until a client connects; returns its descriptor, or -1.
  int accept_one(std::string* error);
  uint16_t port() const { return port_; }  // the bound port (useful when 0 was asked)

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vb::gdb
