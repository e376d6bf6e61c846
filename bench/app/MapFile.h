// Which object file each piece of the firmware's code came from, read from
// the linker map that the firmware build writes next to the ELF.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace appbench {

class MapFile {
 public:
  // Reads `path`; nullopt if it cannot be read or lists no code.
  static std::optional<MapFile> read(const std::string& path);

  // The object file ("OS_Scheduler.cpp", "osasm.S", ...) whose code holds
  // `address`; empty if none does.
  std::string module_at(uint32_t address) const;

 private:
  struct Piece {
    uint32_t size;
    std::string module;
  };
  std::map<uint32_t, Piece> pieces_;  // by start address
};

}  // namespace appbench
