/*
 * Fills the page slots that find() reads, rounding ranges out to whole pages.
 */
#include "core/PeripheralMap.h"

namespace vb {

void PeripheralMap::map(uint32_t base, uint32_t size, Peripheral& device) {
  // In 64 bits, an end at 4 GiB doesn't wrap to 0 and skip the loop.
  uint64_t end = uint64_t(base) + size;
  for (uint64_t page = base & ~(kPageSize - 1); page < end; page += kPageSize) {
    auto& dir = dirs_[page >> 20];
    if (!dir) dir = std::make_unique<Directory>();
    (*dir)[(page >> 12) & 0xFF] = {&device, base};
  }
}

}  // namespace vb
