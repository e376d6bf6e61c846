// The GDB stub's packet layer: framing, checksums, binary escaping, the
// reassembly of packets from a byte stream, and the hex codecs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdb/GdbHex.h"
#include "gdb/GdbPacket.h"

namespace vb::gdb {
namespace {

std::vector<Inbound> feed_all(PacketReader& reader, std::string_view bytes) {
  std::vector<Inbound> items;
  for (char c : bytes)
    if (auto item = reader.feed(c)) items.push_back(std::move(*item));
  return items;
}

TEST(GdbPacket, FramesWithModulo256Checksum) {
  EXPECT_EQ(frame(""), "$#00");
  EXPECT_EQ(frame("OK"), "$OK#9a");
  EXPECT_EQ(frame("qSupported"), "$qSupported#37");
  // 0xff * 2 wraps past 256.
  EXPECT_EQ(checksum("\xff\xff"), 0xfe);
}

TEST(GdbPacket, EscapesEveryReservedByteAndRoundTrips) {
  const std::string data = std::string("a$b#c}d*e") + '\0' + "\x7d\x03";
  const std::string escaped = escape_binary(data);
  EXPECT_EQ(escaped.find_first_of("$#*"), std::string::npos);
  EXPECT_EQ(escape_binary("$#}*"), "}\x04}\x03}]}\x0a");
  EXPECT_EQ(unescape_binary(escaped), data);
  EXPECT_EQ(unescape_binary("abc}"), std::nullopt);  // cut inside an escape
}

TEST(GdbPacket, ReaderSplitsAStreamIntoItems) {
  PacketReader reader;
  std::string stream = "+";
  for (const std::string& part : {frame("g"), std::string("-\x03junk"), frame("m0,4"), std::string("$m0,4#00")})
    stream += part;
  const auto items = feed_all(reader, stream);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].kind, Inbound::Kind::Ack);
  EXPECT_EQ(items[1].kind, Inbound::Kind::Packet);
  EXPECT_EQ(items[1].payload, "g");
  EXPECT_EQ(items[2].kind, Inbound::Kind::Nack);
  EXPECT_EQ(items[3].kind, Inbound::Kind::Interrupt);
  EXPECT_EQ(items[4].payload, "m0,4");
  EXPECT_EQ(items[5].kind, Inbound::Kind::BadPacket);
}

TEST(GdbPacket, ReaderKeepsBinaryPayloadsWhole) {
  // An X packet's data may hold 0x03 and escaped '#': neither ends the packet.
  PacketReader reader;
  const std::string payload = "X0,3:\x03}\x03z";
  const auto items = feed_all(reader, frame(payload));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, Inbound::Kind::Packet);
  EXPECT_EQ(items[0].payload, payload);
}

// A payload may be as long as the packet size the stub advertises and no
// longer: the rest of an oversized packet is skipped (its bytes are neither
// kept nor taken for acks or interrupts) and reading starts again at the next '$'.
TEST(GdbPacket, ReaderBoundsPayloadsAndResynchronises) {
  constexpr size_t kMax = 16;
  const std::string fits(kMax, 'a'), too_long = std::string(kMax, 'a') + "+-\x03" + std::string(100, 'b');
  struct Case {
    const char* name;
    std::string stream;
    std::vector<Inbound::Kind> kinds;
    std::string last_payload;
  };
  const Case cases[] = {
      {"at the limit", frame(fits), {Inbound::Kind::Packet}, fits},
      {"over it, checksum right", frame(too_long) + frame("g"), {Inbound::Kind::BadPacket, Inbound::Kind::Packet}, "g"},
      {"over it, never ended", "$" + too_long + frame("m0,4"), {Inbound::Kind::Packet}, "m0,4"},
      {"over it, then an ack", frame(too_long) + "+", {Inbound::Kind::BadPacket, Inbound::Kind::Ack}, ""},
  };
  for (const Case& c : cases) {
    PacketReader reader(kMax);
    const auto items = feed_all(reader, c.stream);
    ASSERT_EQ(items.size(), c.kinds.size()) << c.name;
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].kind, c.kinds[i]) << c.name << " item " << i;
    EXPECT_EQ(items.back().payload, c.last_payload) << c.name;
  }
}

TEST(GdbHex, RegistersAreLittleEndianWords) {
  EXPECT_EQ(le32_hex(0x20207E00u), "007e2020");
  EXPECT_EQ(parse_le32_hex("007e2020"), 0x20207E00u);
  EXPECT_EQ(parse_le32_hex("007e20"), std::nullopt);
  EXPECT_EQ(parse_le32_hex("007e202g"), std::nullopt);
}

TEST(GdbHex, ParsesNumbersAndBytes) {
  struct Case {
    std::string_view text;
    std::optional<uint32_t> value;
  };
  for (const Case& c : {Case{"0", 0u}, Case{"20200000", 0x20200000u}, Case{"FfFf", 0xffffu},
                        Case{"", std::nullopt}, Case{"123456789", std::nullopt},
                        Case{"12z", std::nullopt}})
    EXPECT_EQ(parse_hex_u32(c.text), c.value) << c.text;
  EXPECT_EQ(to_hex("\x01\xab"), "01ab");
  EXPECT_EQ(from_hex("01aB"), (std::vector<uint8_t>{0x01, 0xab}));
  EXPECT_EQ(from_hex("0"), std::nullopt);
}

}  // namespace
}  // namespace vb::gdb
