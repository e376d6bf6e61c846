// Framing of the GDB remote protocol: "$payload#cc" packets with a modulo-256
// checksum, "}"-escaping of binary data, acknowledgements and the raw 0x03
// interrupt byte. Knows nothing of sockets or of the commands themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vb::gdb {

constexpr char kInterruptByte = 0x03;

uint8_t checksum(std::string_view payload);
// "$payload#cc"; the payload must already be escaped if it carries binary data.
std::string frame(std::string_view payload);

// Binary data in packets escapes '$', '#', '}' and '*' as '}' then byte ^ 0x20.
std::string escape_binary(std::string_view data);
// Undoes escape_binary; nullopt if the data ends inside an escape.
std::optional<std::string> unescape_binary(std::string_view data);

// What the byte stream from GDB carried, one item at a time.
struct Inbound {
  enum class Kind { Packet, BadPacket, Ack, Nack, Interrupt };
  Kind kind;
  std::string payload;  // Packet: the payload between '$' and '#'
};

// Reassembles inbound items from bytes as they arrive, in any split. A
// payload longer than the packet size the stub advertises is not kept: the
// reader skips the rest of that packet (nothing in it counts as an ack, a
// nack or an interrupt), reports it as a bad packet at its '#cc', and starts
// afresh at the next '$'.
class PacketReader {
 public:
  explicit PacketReader(size_t max_payload = 0x1000) : max_payload_(max_payload) {}
  // Feeds one byte; returns an item when one is complete.
  std::optional<Inbound> feed(char byte);

 private:
  enum class State { Idle, Payload, Checksum1, Checksum2, Oversized };
  size_t max_payload_;
  bool oversized_ = false;  // the packet being read outgrew max_payload_
  State state_ = State::Idle;
  std::string payload_;
  std::string checksum_digits_;
};

}  // namespace vb::gdb
