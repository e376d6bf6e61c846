// A page's socket spoken by hand, for the server's tests: the upgrade, frames
// of any shape (masked or not, any length announced, whether or not the
// payload follows), and reading the server's frames and its end, each wait
// bounded so that a server that never answers fails the test instead of
// hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vb::web::testing {

struct Frame {
  uint8_t opcode;
  std::string payload;
  uint16_t close_status() const {
    return payload.size() >= 2 ? uint16_t(uint8_t(payload[0]) << 8 | uint8_t(payload[1])) : 0;
  }
};

class RawPage {
 public:
  static constexpr int kWaitMs = 10000;

  explicit RawPage(uint16_t port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close_now();
  }
  ~RawPage() { close_now(); }
  RawPage(const RawPage&) = delete;
  RawPage& operator=(const RawPage&) = delete;

  bool connected() const { return fd_ >= 0; }
  void close_now() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void send_raw(const std::string& bytes) {
    if (fd_ >= 0) (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void send_upgrade() {
    send_raw("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  }
  // The answer's head (status line and headers), and whatever of its body came with it in `rest_`.
  std::string read_answer_head() {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const std::optional<char> c = read_byte(kWaitMs);
      if (!c) break;
      head += *c;
    }
    return head;
  }
  bool upgrade() {
    send_upgrade();
    return read_answer_head().rfind("HTTP/1.1 101", 0) == 0;
  }

  // A frame whose header announces `announced` bytes (the payload's own size
  // when not given), with as much of `payload` as is given after it.
  void send_frame(uint8_t first_byte, const std::string& payload, bool masked = true,
                  std::optional<uint64_t> announced = std::nullopt) {
    const uint64_t size = announced.value_or(payload.size());
    std::string frame(1, char(first_byte));
    const char mask_bit = masked ? char(0x80) : 0;
    if (size < 126) {
      frame += char(mask_bit | char(size));
    } else if (size <= 0xFFFF) {
      frame += char(mask_bit | 126);
      for (int shift = 8; shift >= 0; shift -= 8) frame += char(size >> shift);
    } else {
      frame += char(mask_bit | 127);
      for (int shift = 56; shift >= 0; shift -= 8) frame += char(size >> shift);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) frame.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) frame += masked ? char(payload[i] ^ mask[i & 3]) : payload[i];
    send_raw(frame);
  }

  // The server's next frame, or nothing if the socket ends or stays silent.
  std::optional<Frame> read_frame(int wait_ms = kWaitMs) {
    uint8_t head[2];
    if (!read_exact(head, 2, wait_ms)) return std::nullopt;
    uint64_t size = head[1] & 0x7F;
    if (size >= 126) {
      uint8_t extended[8];
      const size_t bytes = size == 126 ? 2 : 8;
      if (!read_exact(extended, bytes, wait_ms)) return std::nullopt;
      size = 0;
      for (size_t i = 0; i < bytes; ++i) size = size << 8 | extended[i];
    }
    Frame frame{uint8_t(head[0] & 0x0F), std::string(size, '\0')};
    if (!read_exact(reinterpret_cast<uint8_t*>(frame.payload.data()), size, wait_ms)) return std::nullopt;
    return frame;
  }
  // The next close frame, skipping others; nothing if none comes.
  std::optional<Frame> read_close(int wait_ms = kWaitMs) {
    for (std::optional<Frame> frame; (frame = read_frame(wait_ms));)
      if (frame->opcode == 0x8) return frame;
    return std::nullopt;
  }
  // True once the server has ended the socket (end of stream or reset), reading past anything it sends.
  bool ended_by_server(int wait_ms = kWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    char sink[65536];
    while (std::chrono::steady_clock::now() < until) {
      pollfd wanted{fd_, POLLIN, 0};
      if (poll(&wanted, 1, 100) <= 0) continue;
      const ssize_t got = recv(fd_, sink, sizeof sink, 0);
      if (got <= 0) return true;
    }
    return false;
  }

 private:
  std::optional<char> read_byte(int wait_ms) {
    uint8_t c;
    if (!read_exact(&c, 1, wait_ms)) return std::nullopt;
    return char(c);
  }
  bool read_exact(uint8_t* into, size_t size, int wait_ms) {
    while (size > 0) {
      pollfd wanted{fd_, POLLIN, 0};
      if (fd_ < 0 || poll(&wanted, 1, wait_ms) <= 0) return false;
      const ssize_t got = recv(fd_, into, size, 0);
      if (got <= 0) return false;
      into += got;
      size -= size_t(got);
    }
    return true;
  }

  uint16_t port_;
  int fd_ = -1;
};

}  // namespace vb::web::testing
