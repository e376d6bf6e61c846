// A page's WebSocket frames, read from its socket. Only what the page sends
// is taken: text messages of one masked frame of at most `max_message` bytes,
// pings, pongs and a close. Anything else (a longer frame, a fragment, a
// binary frame, an unmasked one, extension bits) is refused from its header,
// before its payload is read: the page is sent a close with the status that
// says why. A frame must be whole within `frame_timeout_ms` of its first
// byte; a page silent for `ping_after_ms` is pinged, and one that stays
// silent through three pings is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vb::web {

// A close frame's payload: the status, then the reason (cut to fit a control frame).
std::string close_payload(uint16_t status, const std::string& why);

class PageReader {
 public:
  static constexpr uint16_t kPolicyViolation = 1008;
  enum Opcode : uint8_t { kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xA };
  static constexpr int kUnansweredPings = 3;

  struct Page {
    // A text message; false: the page is to be closed.
    std::function<bool(std::string text)> message;
    // Writes a frame to the page; false when it could not.
    std::function<bool(Opcode opcode, const std::string& payload)> send;
    // The server is done with the page (its last message is written): stop reading.
    std::function<bool()> finished;
  };

  PageReader(int socket, size_t max_message, int frame_timeout_ms, int ping_after_ms, Page page);
  // Reads frames until the page closes, is refused or goes silent; returns why.
  std::string run();

 private:
  enum class Wait { Data, Quiet, Gone };
  Wait wait_for_data(int milliseconds);
  bool read_exact(uint8_t* into, size_t size, int64_t deadline_ms);
  std::string next_frame();
  std::string refuse(uint16_t status, const std::string& why);

  int socket_;
  size_t max_message_;
  int frame_timeout_ms_, ping_after_ms_;
  Page page_;
};

}  // namespace vb::web
