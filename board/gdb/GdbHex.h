// Hex encodings used by the GDB remote protocol: byte strings, little-endian
// register words and the "addr,len" numbers of memory packets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vb::gdb {

std::string to_hex(const void* data, size_t size);
std::string to_hex(std::string_view bytes);
// Decodes pairs of hex digits; nullopt on an odd length or a non-hex digit.
std::optional<std::vector<uint8_t>> from_hex(std::string_view hex);

// A 32-bit register as the target stores it: four bytes, least significant first.
std::string le32_hex(uint32_t value);
std::optional<uint32_t> parse_le32_hex(std::string_view hex);

// A plain big-endian hex number ("20200000"); nullopt if empty, too long or not hex.
std::optional<uint32_t> parse_hex_u32(std::string_view hex);

// Splits "text<sep>rest" at the first separator; nullopt if there is none.
struct Split {
  std::string_view head, tail;
};
std::optional<Split> split_once(std::string_view text, char separator);

}  // namespace vb::gdb
