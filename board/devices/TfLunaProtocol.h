// The TF-Luna's serial protocol, as bytes: the standard 9-byte measurement
// frame (0x59 0x59, distance, strength, temperature, all little-endian, then
// the low byte of the sum of the first eight bytes) and the command messages
// (0x5A, total length, command id, payload, low byte of the sum of the bytes
// before it), which the device answers in the same shape.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vb::tfluna {

constexpr uint8_t kFrameHeader = 0x59, kCommandHeader = 0x5A;
constexpr size_t kFrameSize = 9;

// Command ids the device acts on.
enum CommandId : uint8_t {
  kGetVersion = 0x01,
  kSystemReset = 0x02,
  kFrameRate = 0x03,
  kTrigger = 0x04,
  kOutputFormat = 0x05,
  kRestoreDefaults = 0x10,
  kSaveSettings = 0x11,
};

// Payloads of kOutputFormat.
enum FormatCode : uint8_t { kStandardCm = 0x01, kStandardMm = 0x06 };

using Frame = std::array<uint8_t, kFrameSize>;

uint8_t sum8(const uint8_t* bytes, size_t count);
Frame make_frame(uint16_t distance, uint16_t strength, uint16_t temperature);
bool frame_checksum_ok(const Frame& frame);

struct Command {
  uint8_t id = 0;
  std::vector<uint8_t> payload;
};

// A whole message for `id` with `payload`, checksum appended.
std::vector<uint8_t> make_message(uint8_t id, const std::vector<uint8_t>& payload);

// Finds command messages in a byte stream: hunts for 0x5A, takes the length
// byte, collects the rest and keeps only messages whose checksum matches.
class CommandParser {
 public:
  static constexpr uint8_t kMinLength = 4, kMaxLength = 32;
  std::optional<Command> take(uint8_t byte);
  void reset() { message_.clear(); }

 private:
  std::vector<uint8_t> message_;
};

}  // namespace vb::tfluna
