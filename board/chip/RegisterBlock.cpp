/*
 * Translates byte, halfword and word accesses into whole-register calls on the derived model.
 * Reads and writes that the model declines halt the machine with a message naming the register and
 * the PC, whereas peek quietly gives 0.
 */
#include "chip/RegisterBlock.h"

#include "core/Diagnostics.h"

namespace vb {

namespace {

uint32_t lane_mask(uint32_t offset, unsigned size) {
  // A word needs its own case because shifting a 32-bit one by 32 is undefined. A halfword at
  // offset 2 gives 0xFFFF0000.
  uint32_t mask = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
  return mask << (8 * (offset & 3));
}

}  // namespace

RegisterBlock::RegisterBlock(Machine& machine, uint32_t base, std::string name)
    : machine_(machine), base_(base), name_(std::move(name)) {}

uint32_t RegisterBlock::read(uint32_t offset, unsigned size) {
  std::optional<uint32_t> word = read_word(offset & ~3u);
  if (!word) {
    stop_unmodelled(offset, false);
    return 0;
  }
  return (*word & lane_mask(offset, size)) >> (8 * (offset & 3));
}

// A narrow store merges into the register's current value; a write-only
// register peeks as 0, so only the stored lanes act.
void RegisterBlock::write(uint32_t offset, uint32_t value, unsigned size) {
  uint32_t word = value;
  if (size != 4) {
    uint32_t mask = lane_mask(offset, size);
    // The merge uses peek_word so that a narrow store triggers no read side effects. Storing byte
    // 0xAB at offset 1 over 0x11223344 gives 0x1122AB44.
    word = (peek_word(offset & ~3u).value_or(0) & ~mask) | ((value << (8 * (offset & 3))) & mask);
  }
  if (!write_word(offset & ~3u, word)) stop_unmodelled(offset, true);
}

uint32_t RegisterBlock::peek(uint32_t offset, unsigned size) {
  return (peek_word(offset & ~3u).value_or(0) & lane_mask(offset, size)) >> (8 * (offset & 3));
}

void RegisterBlock::stop_unmodelled(uint32_t offset, bool write) {
  unsupported(offset, std::string(write ? "write to" : "read of") + " a register this model does not implement");
}

void RegisterBlock::unsupported(uint32_t offset, const std::string& what) {
  uint32_t address = base_ + offset;
  machine_.halt(
      Stop::Unmapped, address,
      name_ + " register +" + hex32(offset) + " (" + hex32(address) + "): " + what + "; PC " + hex32(machine_.reg(PC)));
}

}  // namespace vb
