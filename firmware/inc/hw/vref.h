// VREF, the internal voltage reference the ADC may use.
#pragma once

#include "hw/common.h"

namespace hw {

struct VrefRegs {
  uint32_t reserved0[0x800 / 4];
  GprcmRegs GPRCM;                          // 0x0800  no CLKCFG on VREF
  uint32_t reserved1[(0x1000 - 0x818) / 4];
  volatile uint32_t CLKDIV;                 // 0x1000
  uint32_t reserved2;
  volatile uint32_t CLKSEL;                 // 0x1008  bit 3 BUSCLK
  uint32_t reserved3[(0x1100 - 0x100C) / 4];
  volatile uint32_t CTL0;                   // 0x1100  0 ENABLE, 7 BUFCONFIG, 8 SHMODE
  volatile uint32_t CTL1;                   // 0x1104  0 READY (status)
  volatile uint32_t CTL2;                   // 0x1108  15:0 SHCYCLE, 31:16 HCYCLE
};
HW_REG_AT(VrefRegs, GPRCM.PWREN, 0x800);
HW_REG_AT(VrefRegs, GPRCM.RSTCTL, 0x804);
HW_REG_AT(VrefRegs, GPRCM.STAT, 0x814);
HW_REG_AT(VrefRegs, CLKDIV, 0x1000);
HW_REG_AT(VrefRegs, CLKSEL, 0x1008);
HW_REG_AT(VrefRegs, CTL0, 0x1100);
HW_REG_AT(VrefRegs, CTL1, 0x1104);
HW_REG_AT(VrefRegs, CTL2, 0x1108);

inline constexpr uintptr_t VREF_BASE = 0x40030000u;

namespace vref {
inline constexpr uint32_t CTL1_READY = 1u << 0;
}

}  // namespace hw

inline constexpr hw::Block<hw::VrefRegs, hw::VREF_BASE> VREF{};
