// Factory configuration region (read-only): per-device PLL start-up
// parameters, one pair for each range of PLL loop-input frequency.
#pragma once

#include "hw/block.h"

namespace hw {

struct FactoryRegs {
  uint32_t reserved0[0x1C / 4];
  const volatile uint32_t PLLSTARTUP0_4_8MHZ;    // 0x1C
  const volatile uint32_t PLLSTARTUP1_4_8MHZ;    // 0x20
  const volatile uint32_t PLLSTARTUP0_8_16MHZ;   // 0x24
  const volatile uint32_t PLLSTARTUP1_8_16MHZ;   // 0x28
  const volatile uint32_t PLLSTARTUP0_16_32MHZ;  // 0x2C  -> SYSPLLPARAM0
  const volatile uint32_t PLLSTARTUP1_16_32MHZ;  // 0x30  -> SYSPLLPARAM1
  const volatile uint32_t PLLSTARTUP0_32_48MHZ;  // 0x34
  const volatile uint32_t PLLSTARTUP1_32_48MHZ;  // 0x38
};
HW_REG_AT(FactoryRegs, PLLSTARTUP0_4_8MHZ, 0x1C);
HW_REG_AT(FactoryRegs, PLLSTARTUP1_4_8MHZ, 0x20);
HW_REG_AT(FactoryRegs, PLLSTARTUP0_8_16MHZ, 0x24);
HW_REG_AT(FactoryRegs, PLLSTARTUP1_8_16MHZ, 0x28);
HW_REG_AT(FactoryRegs, PLLSTARTUP0_16_32MHZ, 0x2C);
HW_REG_AT(FactoryRegs, PLLSTARTUP1_16_32MHZ, 0x30);
HW_REG_AT(FactoryRegs, PLLSTARTUP0_32_48MHZ, 0x34);
HW_REG_AT(FactoryRegs, PLLSTARTUP1_32_48MHZ, 0x38);

inline constexpr uintptr_t FACTORYREGION_BASE = 0x41C40000u;

}  // namespace hw

inline constexpr hw::Block<hw::FactoryRegs, hw::FACTORYREGION_BASE> FACTORYREGION{};
