// The TF-Luna frame hunt over byte streams, fed as the UART2 interrupt feeds
// it: good frames delivered with their distance, frames split across calls,
// garbage and lone header bytes skipped, bad checksums counted and dropped.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/TFLunaCommon.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes frame(uint16_t distance, uint16_t strength = 0x1234, uint16_t temperature = 2500) {
  Bytes f{0x59,
          0x59,
          uint8_t(distance),
          uint8_t(distance >> 8),
          uint8_t(strength),
          uint8_t(strength >> 8),
          uint8_t(temperature),
          uint8_t(temperature >> 8)};
  f.push_back(TFLuna_CheckSum(f.data(), 8));
  return f;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The receiver's state as TFLuna2_Init leaves it, and what reached the callback.
struct Receiver {
  uint8_t message[12] = {0x59, 0x59};
  int index = 0;
  uint8_t lastByte = 0;
  std::vector<uint32_t> distances;
  int badCheckSums = 0;

  void feed(const Bytes& bytes) {
    for (uint8_t b : bytes) {
      TFLunaStep_t step = TFLuna_FrameByte(b, message, index, lastByte);
      if (step == TFLUNA_FRAME_GOOD) distances.push_back(TFLuna_FrameDistance(message));
      if (step == TFLUNA_FRAME_BAD) badCheckSums++;
    }
  }
};

Bytes withBadCheckSum(Bytes f) {
  f[8] ^= 0x01;
  return f;
}

struct StreamCase {
  const char* name;
  Bytes stream;
  std::vector<uint32_t> distances;
  int badCheckSums;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class TFLunaStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TFLunaStreamTest, DeliversGoodFramesAndCountsBadOnes) {
  Receiver r;
  r.feed(GetParam().stream);
  EXPECT_EQ(r.distances, GetParam().distances);
  EXPECT_EQ(r.badCheckSums, GetParam().badCheckSums);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TFLunaStreamTest,
    ::testing::Values(
        StreamCase{"one_frame", frame(0x0302), {0x0302}, 0},
        StreamCase{"back_to_back", frame(500) + frame(501) + frame(65535), {500, 501, 65535}, 0},
        StreamCase{"garbage_first", Bytes{0x00, 0x59, 0x12, 0xFF, 0x5A, 0x05} + frame(1200), {1200}, 0},
        // 59 59 59 ...: the third 0x59 is the distance's low byte.
        StreamCase{"three_headers", frame(0x0159), {0x0159}, 0},
        // So a stray 0x59 just before a frame shifts it by one: it fails its checksum.
        StreamCase{"stray_header_shifts_frame", Bytes{0x59} + frame(300), {}, 1},
        // A lone 59, another byte, then the pair: the frame starts at the pair.
        StreamCase{"lone_header", Bytes{0x59, 0x10} + frame(777), {777}, 0},
        // A frame whose data holds 59 59 is taken whole, not re-synchronised inside.
        StreamCase{"headers_in_data", frame(0x5959, 0x5959) + frame(42), {0x5959, 42}, 0},
        StreamCase{"bad_then_good", withBadCheckSum(frame(300)) + frame(301), {301}, 1},
        // The bytes of a dropped frame are not searched again: the 59 59 in its
        // data does not start a frame.
        StreamCase{"bad_frame_not_searched", withBadCheckSum(frame(0x5959, 0x5959)) + frame(9), {9}, 1},
        // A frame ending in 0x59 (its checksum with strength 0x76) and one more
        // 0x59 make no pair: the next frame needs two fresh header bytes.
        StreamCase{"needs_fresh_pair", frame(100, 0x76) + Bytes{0x59, 0x10} + frame(88), {100, 88}, 0},
        StreamCase{"truncated_frame", Bytes{0x59, 0x59, 0x05}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every split of two frames into two interrupts gives the same result.
TEST(TFLunaFrameTest, AFrameSplitAnywhereIsAssembledAcrossCalls) {
  const Bytes stream = Bytes{0x33} + frame(1234) + frame(4321);
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    Receiver r;
    r.feed(Bytes(stream.begin(), stream.begin() + cut));
    r.feed(Bytes(stream.begin() + cut, stream.end()));
    EXPECT_EQ(r.distances, (std::vector<uint32_t>{1234, 4321})) << "cut at " << cut;
    EXPECT_EQ(r.badCheckSums, 0) << "cut at " << cut;
  }
}

// Whichever byte after the header is damaged, the frame is dropped and counted.
TEST(TFLunaFrameTest, AnyDamagedByteFailsTheChecksum) {
  for (size_t i = 2; i < 9; ++i) {
    Bytes damaged = frame(2000);
    damaged[i] ^= 0x40;
    Receiver r;
    r.feed(damaged + frame(2001));
    EXPECT_EQ(r.distances, (std::vector<uint32_t>{2001})) << "byte " << i;
    EXPECT_EQ(r.badCheckSums, 1) << "byte " << i;
  }
}

struct MessageCase {
  const char* name;
  const uint8_t* message;
  Bytes bytes;
};

class TFLunaMessageTest : public ::testing::TestWithParam<MessageCase> {};

// The messages byte for byte; byte 1, the length, is what TFLuna2_SendMessage sends.
TEST_P(TFLunaMessageTest, MessageIsTheDevicesCommand) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(Bytes(c.message, c.message + c.message[1]), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TFLunaMessageTest,
    ::testing::Values(MessageCase{"format_mm", Format_Standard_mm, {0x5A, 0x05, 0x05, 0x06, 0x6A}},
                      MessageCase{"frame_rate", Frame_Rate, {0x5A, 0x06, 0x03, 0x64, 0x00, 0xC7}},
                      MessageCase{"save", SaveSettings, {0x5A, 0x04, 0x11, 0x6F}},
                      MessageCase{"reset", System_Reset, {0x5A, 0x04, 0x02, 0x60}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
