// Packets that read and change the target: registers, memory, breakpoints and
// the target description.
#include <algorithm>
#include <vector>

#include "gdb/GdbHex.h"
#include "gdb/GdbRemoteTarget.h"
#include "gdb/GdbTargetXml.h"

namespace vb::gdb {
namespace {

constexpr unsigned kSoftwareBreak = 1u, kHardwareBreak = 2u;
constexpr size_t kRegisterHexDigits = 8;

// GDB wants the PC of a Thumb core without the Thumb bit.
uint32_t register_for_gdb(const Machine& machine, unsigned n) {
  const uint32_t value = machine.reg(n);
  return n == PC ? value & ~1u : value;
}

struct Range {
  uint32_t address, length;
};

// "addr,len" as memory packets carry it.
std::optional<Range> parse_range(std::string_view text) {
  auto parts = split_once(text, ',');
  if (!parts) return std::nullopt;
  auto address = parse_hex_u32(parts->head), length = parse_hex_u32(parts->tail);
  if (!address || !length) return std::nullopt;
  return Range{*address, *length};
}

}  // namespace

std::string RemoteTarget::read_registers() {
  std::string out;
  for (unsigned n = 0; n < kRegCount; ++n) out += le32_hex(register_for_gdb(machine_, n));
  return out;
}

std::string RemoteTarget::write_registers(std::string_view hex) {
  if (hex.size() % kRegisterHexDigits != 0 || hex.size() > kRegCount * kRegisterHexDigits)
    return "E01";
  for (unsigned n = 0; n * kRegisterHexDigits < hex.size(); ++n) {
    auto value = parse_le32_hex(hex.substr(n * kRegisterHexDigits, kRegisterHexDigits));
    if (!value) return "E01";
    machine_.set_reg(n, *value);
  }
  return "OK";
}

std::string RemoteTarget::read_register(std::string_view packet) {
  auto n = parse_hex_u32(packet);
  if (!n || *n >= kRegCount) return "E01";
  return le32_hex(register_for_gdb(machine_, *n));
}

std::string RemoteTarget::write_register(std::string_view packet) {
  auto parts = split_once(packet, '=');
  if (!parts) return "E01";
  auto n = parse_hex_u32(parts->head);
  auto value = parse_le32_hex(parts->tail);
  if (!n || *n >= kRegCount || !value) return "E01";
  machine_.set_reg(*n, *value);
  return "OK";
}

// Reads without side effects; a range that runs into unmapped space gives the
// readable prefix, as GDB accepts short reads.
std::string RemoteTarget::read_memory(std::string_view packet) {
  auto range = parse_range(packet);
  if (!range) return "E01";
  const size_t length = std::min<size_t>(range->length, (kPacketSize - 4) / 2);
  std::vector<uint8_t> bytes(length);
  if (machine_.debug_read(range->address, bytes.data(), length)) return to_hex(bytes.data(), length);
  size_t readable = 0;
  while (readable < length && machine_.debug_read(range->address + readable, &bytes[readable], 1))
    ++readable;
  return readable ? to_hex(bytes.data(), readable) : "E14";
}

// "addr,len:data", the data in hex (M) or escaped binary (X).
std::string RemoteTarget::write_memory(std::string_view packet, bool binary) {
  auto parts = split_once(packet, ':');
  auto range = parts ? parse_range(parts->head) : std::nullopt;
  if (!range) return "E01";
  std::optional<std::string> data;
  if (binary) {
    data = unescape_binary(parts->tail);
  } else if (auto bytes = from_hex(parts->tail)) {
    data = std::string(bytes->begin(), bytes->end());
  }
  if (!data || data->size() != range->length) return "E01";
  if (data->empty()) return "OK";  // GDB's probe for X support
  return machine_.debug_write(range->address, data->data(), data->size()) ? "OK" : "E14";
}

// "type,addr,kind": types 0 (software) and 1 (hardware) share the machine's
// breakpoint set; the kind is remembered to report swbreak or hwbreak.
std::string RemoteTarget::change_breakpoint(std::string_view packet, bool insert) {
  if (packet.empty() || (packet[0] != '0' && packet[0] != '1')) return "";  // no watchpoints
  const unsigned kind = packet[0] == '0' ? kSoftwareBreak : kHardwareBreak;
  auto fields = split_once(packet, ',');
  auto address_field = fields ? split_once(fields->tail, ',') : std::nullopt;
  auto address = address_field ? parse_hex_u32(address_field->head) : std::nullopt;
  if (!address) return "E01";
  const uint32_t pc = *address & ~1u;
  unsigned& kinds = breakpoints_[pc];
  kinds = insert ? kinds | kind : kinds & ~kind;
  machine_.set_breakpoint(pc, kinds != 0);
  if (kinds == 0) breakpoints_.erase(pc);
  return "OK";
}

void RemoteTarget::clear_breakpoints() {
  for (const auto& [pc, kinds] : breakpoints_) machine_.set_breakpoint(pc, false);
  breakpoints_.clear();
}

// "annex:offset,length" -> "m<part>" while more follows, "l<part>" for the last.
std::string RemoteTarget::transfer_features(std::string_view request) {
  auto parts = split_once(request, ':');
  auto document = parts ? target_description(parts->head) : std::nullopt;
  if (!document) return "E00";
  auto range = parse_range(parts->tail);
  if (!range) return "E01";
  if (range->address >= document->size()) return "l";
  const std::string_view part = document->substr(range->address, range->length);
  const bool last = range->address + part.size() >= document->size();
  return (last ? "l" : "m") + escape_binary(part);
}

}  // namespace vb::gdb
