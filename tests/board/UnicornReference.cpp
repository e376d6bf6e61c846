/*
 * Wraps one Unicorn engine in M-class Thumb mode, with flash and SRAM mapped at the simulator's
 * own addresses, so that a test can load memory and registers, step, and compare the results with
 * its own core. If the engine cannot be opened, the constructor leaves uc_ null and the reason in
 * error_. The memory, register and step methods use uc_ unchecked, so ok() must hold before they
 * are called.
 */
#include "UnicornReference.h"

#include "core/Machine.h"

namespace vbtest {

namespace {
constexpr int kRegs[16] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                           UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                           UC_ARM_REG_R8, UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                           UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
}  // namespace

UnicornReference::UnicornReference() {
  uc_err err = uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_);
  if (err != UC_ERR_OK) {
    error_ = uc_strerror(err);
    uc_ = nullptr;
    return;
  }
  uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0);
  uc_mem_map(uc_, vb::kFlashBase, vb::kFlashSize, UC_PROT_ALL);
  uc_mem_map(uc_, vb::kSramBase, vb::kSramSize, UC_PROT_ALL);
}

UnicornReference::~UnicornReference() {
  if (uc_) uc_close(uc_);
}

// Unicorn keeps translated code across writes: drop what the write covers.
void UnicornReference::write(uint32_t address, const void* data, size_t size) {
  uc_mem_write(uc_, address, data, size);
  uc_ctl_remove_cache(uc_, uint64_t(address), uint64_t(address) + size);
}

void UnicornReference::read(uint32_t address, void* out, size_t size) { uc_mem_read(uc_, address, out, size); }

void UnicornReference::set_registers(const std::array<uint32_t, 16>& r, uint32_t apsr) {
  for (unsigned i = 0; i < 16; ++i) {
    // Bit 0 of a written PC selects Thumb state. registers() masks it off again, so callers
    // compare plain addresses.
    uint32_t v = i == 15 ? r[i] | 1 : r[i];
    uc_reg_write(uc_, kRegs[i], &v);
  }
  uc_reg_write(uc_, UC_ARM_REG_APSR_NZCV, &apsr);
}

std::array<uint32_t, 16> UnicornReference::registers() {
  std::array<uint32_t, 16> r{};
  for (unsigned i = 0; i < 16; ++i) uc_reg_read(uc_, kRegs[i], &r[i]);
  r[15] &= ~1u;
  return r;
}

uint32_t UnicornReference::apsr() {
  uint32_t v = 0;
  uc_reg_read(uc_, UC_ARM_REG_XPSR, &v);
  return v & 0xF0000000u;
}

bool UnicornReference::step() {
  uint32_t pc = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  // The count of 1 ends the run after one instruction; the end address 0 plays no part in normal
  // stepping.
  uc_err err = uc_emu_start(uc_, pc | 1, 0, 0, 1);
  if (err != UC_ERR_OK) error_ = uc_strerror(err);
  return err == UC_ERR_OK;
}

}  // namespace vbtest
