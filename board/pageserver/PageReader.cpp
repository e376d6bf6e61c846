/*
 * Reads a page's WebSocket frames straight from its socket, on the caller's thread, until there is
 * a reason to stop. The loop in run() waits in short slices, so it can check between them whether
 * the server is finished with the page and whether a ping is due. When data arrives, next_frame()
 * reads and handles one frame; an empty string from it means carry on, and any other text ends the
 * loop as the reason.
 */
#include "pageserver/PageReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace vb::web {
namespace {

constexpr int kPollSliceMs = 200;  // how soon a page the server gave up is left
constexpr uint16_t kProtocolError = 1002, kUnsupported = 1003, kTooBig = 1009;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string close_payload(uint16_t status, const std::string& why) {
  // The status goes high byte first: 1008 is sent as 0x03, 0xF0. With 120 bytes of reason the
  // payload is at most 122, within the 125 a control frame may carry.
  return std::string{char(status >> 8), char(status & 0xFF)} + why.substr(0, 120);
}

PageReader::PageReader(int socket, size_t max_message, int frame_timeout_ms, int ping_after_ms, Page page)
    : socket_(socket),
      max_message_(max_message),
      frame_timeout_ms_(frame_timeout_ms),
      ping_after_ms_(ping_after_ms),
      page_(std::move(page)) {}

std::string PageReader::run() {
  int unanswered = 0;
  int64_t quiet_since = now_ms();
  for (;;) {
    if (page_.finished()) return "the server is done with the page";
    switch (wait_for_data(kPollSliceMs)) {
      case Wait::Gone: return "the page went away";
      case Wait::Data: {
        const std::string ended = next_frame();
        if (!ended.empty()) return ended;
        unanswered = 0;
        quiet_since = now_ms();
        break;
      }
      case Wait::Quiet:
        if (now_ms() - quiet_since < ping_after_ms_) break;
        // Each ping restarts the quiet period, so a silent page gets three pings and is dropped
        // when the fourth period runs out. A frame of any accepted kind resets the count.
        if (++unanswered > kUnansweredPings || !page_.send(kPing, {})) return "the page stopped answering";
        quiet_since = now_ms();
        break;
    }
  }
}

PageReader::Wait PageReader::wait_for_data(int milliseconds) {
  pollfd wanted{socket_, POLLIN, 0};
  const int ready = poll(&wanted, 1, milliseconds);
  // An interrupted poll counts as quiet, as the callers loop and check their own clocks.
  if (ready < 0) return errno == EINTR ? Wait::Quiet : Wait::Gone;
  if (ready == 0) return Wait::Quiet;
  // Data is reported even if the peer has hung up too, so bytes already received are still read.
  return (wanted.revents & POLLIN) ? Wait::Data : Wait::Gone;
}

bool PageReader::read_exact(uint8_t* into, size_t size, int64_t deadline_ms) {
  while (size > 0) {
    const int64_t left = deadline_ms - now_ms();
    if (left <= 0 || wait_for_data(int(std::min<int64_t>(left, kPollSliceMs))) == Wait::Gone) return false;
    // Also reached after a quiet slice; MSG_DONTWAIT then gives EAGAIN and the loop rechecks the
    // deadline.
    const ssize_t got = recv(socket_, into, size, MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    into += got;
    size -= size_t(got);
  }
  return true;
}

// One frame, from the first byte of its header; empty when the page goes on.
std::string PageReader::next_frame() {
  // One deadline covers header, mask and payload, so a page sending a byte at a time gains no
  // extra time.
  const int64_t deadline = now_ms() + frame_timeout_ms_;
  uint8_t head[2];
  if (!read_exact(head, 2, deadline)) return "the page went away inside a frame";
  const bool whole = head[0] & 0x80, masked = head[1] & 0x80;
  const uint8_t opcode = head[0] & 0x0F;
  uint64_t size = head[1] & 0x7F;
  if (head[0] & 0x70) return refuse(kProtocolError, "no extensions were agreed");
  if (!masked) return refuse(kProtocolError, "a page's frames are masked");
  const bool control = opcode & 0x08;
  if (control && (!whole || size > 125)) return refuse(kProtocolError, "a control frame is short and whole");
  // Continuation frames (opcode 0) are refused here as well as binary ones.
  if (!control && opcode != kText) return refuse(kUnsupported, "the board takes text commands only");
  if (!whole) return refuse(kTooBig, "a command comes in one frame");
  if (size >= 126) {
    uint8_t extended[8];
    // A length of 126 means a 16-bit size follows, 127 a 64-bit one, high byte first: 0x01, 0x00
    // gives 256.
    const size_t bytes = size == 126 ? 2 : 8;
    if (!read_exact(extended, bytes, deadline)) return "the page went away inside a frame";
    size = 0;
    for (size_t i = 0; i < bytes; ++i) size = size << 8 | extended[i];
  }
  // Must come before the payload is allocated, since the size is the page's own claim.
  if (size > max_message_)
    return refuse(kTooBig, "a command is at most " + std::to_string(max_message_) + " bytes");
  uint8_t mask[4];
  std::string payload(size, '\0');
  if (!read_exact(mask, 4, deadline) || !read_exact(reinterpret_cast<uint8_t*>(payload.data()), size, deadline))
    return "the page went away inside a frame";
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i & 3]);
  switch (opcode) {
    // Echoes just the two status bytes of the page's close, or nothing if it sent none.
    case kClose: page_.send(kClose, payload.substr(0, 2)); return "the page closed";
    case kPing: page_.send(kPong, payload); return {};
    case kPong: return {};
    case kText: return page_.message(std::move(payload)) ? std::string() : refuse(kUnsupported, "the page was closed");
    default: return refuse(kProtocolError, "no such control frame");
  }
}

std::string PageReader::refuse(uint16_t status, const std::string& why) {
  page_.send(kClose, close_payload(status, why));
  return "refused: " + why;
}

}  // namespace vb::web
