#include "chip/ChipPeripheral.h"

namespace vb {

ChipPeripheral::ChipPeripheral(Machine& machine, uint32_t base, std::string name, uint32_t clkcfg_mask)
    : RegisterBlock(machine, base, std::move(name)), gprcm_(clkcfg_mask) {}

void ChipPeripheral::power_on_reset() {
  gprcm_.power_on_reset();
  reset_block();
  power_changed();
}

// While unpowered every register reads 0; an offset with no register still
// stops the run, powered or not.
std::optional<uint32_t> ChipPeripheral::peek_word(uint32_t offset) {
  if (Gprcm::owns(offset)) return gprcm_.peek(offset);
  std::optional<uint32_t> value = block_peek(offset);
  if (value && !powered()) return 0u;
  return value;
}

std::optional<uint32_t> ChipPeripheral::read_word(uint32_t offset) {
  if (Gprcm::owns(offset) || !powered()) return peek_word(offset);
  return block_read(offset);
}

// The GPRCM's registers change only when written; unpowered, everything reads 0.
bool ChipPeripheral::steady_word(uint32_t offset) {
  return Gprcm::owns(offset) || !powered() || block_steady(offset);
}

bool ChipPeripheral::write_word(uint32_t offset, uint32_t value) {
  if (Gprcm::owns(offset)) {
    std::optional<Gprcm::Effect> effect = gprcm_.write(offset, value);
    if (!effect) return false;
    if (*effect == Gprcm::Effect::Reset) reset_block();
    if (*effect == Gprcm::Effect::PowerChanged) power_changed();
    return true;
  }
  if (!powered()) return block_peek(offset).has_value();
  return block_write(offset, value);
}

}  // namespace vb
