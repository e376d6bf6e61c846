#include "MapFile.h"

#include <fstream>
#include <regex>

namespace appbench {

namespace {

// An input section placed in flash: "  0xADDRESS  0xSIZE  path/lib.a(Module.cpp.obj)"
// (the section's name may stand on the line before).
const std::regex kPlaced(R"(^\s*(?:\.\S+\s+)?0x([0-9a-f]{8,16})\s+0x([0-9a-f]+)\s+\S*?([^/()]+)\.(?:o|obj)\)?\s*$)");

constexpr uint64_t kFlashEnd = 0x20000;

}  // namespace

std::optional<MapFile> MapFile::read(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  MapFile map;
  std::string line;
  std::smatch match;
  while (std::getline(in, line) && !line.starts_with("Linker script and memory map")) {
  }
  while (std::getline(in, line)) {
    if (!std::regex_match(line, match, kPlaced)) continue;
    const uint64_t address = std::stoull(match[1], nullptr, 16), size = std::stoull(match[2], nullptr, 16);
    if (size == 0 || address >= kFlashEnd) continue;  // code and constants only
    map.pieces_[uint32_t(address)] = {uint32_t(size), match[3]};
  }
  if (map.pieces_.empty()) return std::nullopt;
  return map;
}

std::string MapFile::module_at(uint32_t address) const {
  auto after = pieces_.upper_bound(address);
  if (after == pieces_.begin()) return {};
  const auto& [start, piece] = *std::prev(after);
  return address - start < piece.size ? piece.module : std::string();
}

}  // namespace appbench
