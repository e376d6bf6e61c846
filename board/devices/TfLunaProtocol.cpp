/*
 * Builds and checks the sensor's byte messages, with one 8-bit sum guarding frames and commands
 * alike. CommandParser::take() keeps a partial message between calls and hands out a command on
 * the byte that completes a valid one.
 */
#include "devices/TfLunaProtocol.h"

#include <algorithm>

namespace vb::tfluna {

uint8_t sum8(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = uint8_t(sum + bytes[i]);
  return sum;
}

Frame make_frame(uint16_t distance, uint16_t strength, uint16_t temperature) {
  Frame f{kFrameHeader,        kFrameHeader,       uint8_t(distance),        uint8_t(distance >> 8), uint8_t(strength),
          uint8_t(strength >> 8), uint8_t(temperature), uint8_t(temperature >> 8), 0};
  f[8] = sum8(f.data(), 8);
  return f;
}

bool frame_checksum_ok(const Frame& frame) {
  return frame[0] == kFrameHeader && frame[1] == kFrameHeader && sum8(frame.data(), 8) == frame[8];
}

std::vector<uint8_t> make_message(uint8_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> message(payload.size() + 4);
  message[0] = kCommandHeader;
  // Counts the header, length, id and checksum too, so a 2-byte payload gives 6; it must be set
  // before the sum is taken.
  message[1] = uint8_t(message.size());
  message[2] = id;
  std::copy(payload.begin(), payload.end(), message.begin() + 3);
  message.back() = sum8(message.data(), message.size() - 1);
  return message;
}

std::optional<Command> CommandParser::take(uint8_t byte) {
  if (message_.empty()) {
    if (byte == kCommandHeader) message_.push_back(byte);
    return std::nullopt;
  }
  if (message_.size() == 1 && (byte < kMinLength || byte > kMaxLength)) {
    message_.clear();  // not a length: hunt again, this byte may start a message
    // In 5A 5A 04 the second 5A is no length (90 > 32) and becomes the new header.
    return take(byte);
  }
  message_.push_back(byte);
  if (message_.size() < message_[1]) return std::nullopt;
  std::optional<Command> command;
  // kMinLength guarantees that the id and checksum exist, so a message without payload yields a
  // valid empty range.
  if (sum8(message_.data(), message_.size() - 1) == message_.back())
    command = Command{message_[2], {message_.begin() + 3, message_.end() - 1}};
  message_.clear();
  return command;
}

}  // namespace vb::tfluna
