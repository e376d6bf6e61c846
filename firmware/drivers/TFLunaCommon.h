// The TF-Luna's serial protocol, independent of the UART that carries it: the
// command messages the firmware sends, the 8-bit checksum of frames and
// messages, and the assembly of 9-byte measurement frames from received bytes.
//
// Frame: 59 59, distance low/high, strength low/high, temperature low/high,
// checksum. Message: 5A, total length, command, payload, checksum. The
// checksum is the low 8 bits of the sum of every byte before it.
#pragma once

#include <cstdint>

// Any context: the low 8 bits of the sum of `count` bytes.
constexpr uint8_t TFLuna_CheckSum(const uint8_t* bytes, uint32_t count) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; i++) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

// The command messages, each complete with its length and checksum.
inline constexpr uint8_t Format_Standard_mm[] = {0x5A, 0x05, 0x05, 0x06, 0x6A};  // 9-byte frame, mm
inline constexpr uint8_t Frame_Rate[] = {0x5A, 0x06, 0x03, 0x64, 0x00, 0xC7};    // 100 frames per second
inline constexpr uint8_t SaveSettings[] = {0x5A, 0x04, 0x11, 0x6F};
inline constexpr uint8_t System_Reset[] = {0x5A, 0x04, 0x02, 0x60};

// A message's byte 1 is its whole length, and its last byte checks the rest.
template <uint32_t N>
constexpr bool TFLuna_MessageIsWellFormed(const uint8_t (&msg)[N]) {
  return msg[0] == 0x5A && msg[1] == N && TFLuna_CheckSum(msg, N - 1) == msg[N - 1];
}
static_assert(TFLuna_MessageIsWellFormed(Format_Standard_mm));
static_assert(TFLuna_MessageIsWellFormed(Frame_Rate));
static_assert(TFLuna_MessageIsWellFormed(SaveSettings));
static_assert(TFLuna_MessageIsWellFormed(System_Reset));

inline constexpr uint8_t TFLUNA_FRAME_HEADER = 0x59;
inline constexpr int TFLUNA_FRAME_SIZE = 9;

// What one received byte did to the frame being assembled.
enum TFLunaStep_t { TFLUNA_HUNTING, TFLUNA_COLLECTING, TFLUNA_FRAME_GOOD, TFLUNA_FRAME_BAD };

// Receive context (the frame state's only writer): takes one byte into the
// frame `message`, whose bytes 0 and 1 hold the header. `index` is 0 while
// hunting for two header bytes in a row (`lastByte` remembers the previous
// one), else the position of the next byte. A completed frame, good or bad,
// sends the hunt back to needing two fresh header bytes.
TFLunaStep_t TFLuna_FrameByte(uint8_t letter, uint8_t* message, int& index, uint8_t& lastByte);

// Any context: the distance of a complete frame, byte 3 × 256 + byte 2.
constexpr uint32_t TFLuna_FrameDistance(const uint8_t* message) {
  return static_cast<uint32_t>(message[3]) * 256u + message[2];
}
