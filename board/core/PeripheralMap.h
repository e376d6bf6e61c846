// Which peripheral model answers at an address: a two-level table of 4 KiB
// pages (1 MiB directories allocated on first use), so a lookup is two loads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/Machine.h"

namespace vb {

class PeripheralMap {
 public:
  static constexpr uint32_t kPageSize = 4096;

  struct Slot {
    Peripheral* device = nullptr;
    uint32_t base = 0;  // the address the device was mapped at
  };

  // Later mappings replace earlier ones page by page.
  void map(uint32_t base, uint32_t size, Peripheral& device);
  const Slot* find(uint32_t address) const {
    const auto& dir = dirs_[address >> 20];
    if (!dir) return nullptr;
    const Slot& slot = (*dir)[(address >> 12) & 0xFF];
    return slot.device ? &slot : nullptr;
  }

 private:
  using Directory = std::array<Slot, 256>;
  std::array<std::unique_ptr<Directory>, 4096> dirs_;
};

}  // namespace vb
