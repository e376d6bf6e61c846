/*
 * Frames outgoing GDB packets and recognises incoming ones byte by byte. The checksum covers the
 * payload as sent, with escapes in place, so binary data is escaped before frame() and unescaped
 * after PacketReader has delivered it.
 */
#include "gdb/GdbPacket.h"

#include "gdb/GdbHex.h"

namespace vb::gdb {
namespace {

constexpr char kEscape = '}';
constexpr uint8_t kEscapeXor = 0x20;

// '*' is included because it marks run-length encoding in replies.
bool needs_escape(char c) { return c == '$' || c == '#' || c == '}' || c == '*'; }

}  // namespace

uint8_t checksum(std::string_view payload) {
  uint8_t sum = 0;
  for (char c : payload) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return sum;
}

// "OK" sums to 0x4f + 0x4b = 0x9a and goes out as "$OK#9a".
std::string frame(std::string_view payload) {
  const uint8_t sum = checksum(payload);
  std::string out;
  out.reserve(payload.size() + 4);
  out += '$';
  out += payload;
  out += '#';
  out += to_hex(&sum, 1);
  return out;
}

std::string escape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (char c : data) {
    if (needs_escape(c)) {
      out += kEscape;
      // '}' (0x7d) is sent as '}' followed by ']' (0x5d).
      out += static_cast<char>(c ^ kEscapeXor);
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != kEscape) {
      out += data[i];
      continue;
    }
    // An escape with nothing after it is a truncated payload.
    if (++i == data.size()) return std::nullopt;
    out += static_cast<char>(data[i] ^ kEscapeXor);
  }
  return out;
}

std::optional<Inbound> PacketReader::feed(char byte) {
  switch (state_) {
    case State::Idle:
      if (byte == '$') {
        payload_.clear();
        oversized_ = false;
        state_ = State::Payload;
      } else if (byte == '+') {
        return Inbound{Inbound::Kind::Ack, {}};
      } else if (byte == '-') {
        return Inbound{Inbound::Kind::Nack, {}};
      } else if (byte == kInterruptByte) {
        // Recognised only between packets; inside a payload the same byte is data.
        return Inbound{Inbound::Kind::Interrupt, {}};
      }
      return std::nullopt;  // noise between packets is ignored
    case State::Payload:
      if (byte == '#') {
        checksum_digits_.clear();
        state_ = State::Checksum1;
      } else if (byte == '$') {
        payload_.clear();  // a new packet restarts a broken one
      } else if (payload_.size() == max_payload_) {
        payload_.clear();
        payload_.shrink_to_fit();
        oversized_ = true;
        state_ = State::Oversized;
      } else {
        payload_ += byte;
      }
      return std::nullopt;
    case State::Oversized:
      if (byte == '#') state_ = State::Checksum1;
      else if (byte == '$') oversized_ = false, state_ = State::Payload;
      return std::nullopt;
    case State::Checksum1:
      checksum_digits_.clear();
      checksum_digits_ += byte;
      state_ = State::Checksum2;
      return std::nullopt;
    case State::Checksum2: {
      checksum_digits_ += byte;
      state_ = State::Idle;
      auto sent = from_hex(checksum_digits_);
      // Digits that are not hex leave sent empty, which also makes the packet bad.
      const bool good = sent && !oversized_ && (*sent)[0] == checksum(payload_);
      return Inbound{good ? Inbound::Kind::Packet : Inbound::Kind::BadPacket, std::move(payload_)};
    }
  }
  return std::nullopt;
}

}  // namespace vb::gdb
