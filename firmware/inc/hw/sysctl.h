// SYSCTL clock system. The SOCLOCK group starts at +0x1000 from the block's
// base, so its registers live at 0x400B0xxx.
#pragma once

#include "hw/block.h"

namespace hw {

struct SysctlRegs {
  uint32_t reserved0[0x1000 / 4];
  struct {
    uint32_t reserved0[0x100 / 4];
    volatile uint32_t SYSOSCCFG;            // 0x1100  1:0 FREQ
    volatile uint32_t MCLKCFG;              // 0x1104  3:0 MDIV, 5:4 UDIV, 11:8 FLASHWAIT, 16 USEHSCLK, 20 USELFCLK
    volatile uint32_t HSCLKEN;              // 0x1108  8 SYSPLLEN
    volatile uint32_t HSCLKCFG;             // 0x110C  0 HSCLKSEL
    uint32_t reserved1[(0x120 - 0x110) / 4];
    volatile uint32_t SYSPLLCFG0;           // 0x1120
    volatile uint32_t SYSPLLCFG1;           // 0x1124  1:0 PDIV, 14:8 QDIV
    volatile uint32_t SYSPLLPARAM0;         // 0x1128  factory start-up parameters
    volatile uint32_t SYSPLLPARAM1;         // 0x112C
    uint32_t reserved2[(0x138 - 0x130) / 4];
    volatile uint32_t GENCLKCFG;            // 0x1138  2:0 EXCLKSRC
    volatile uint32_t GENCLKEN;             // 0x113C  0 EXCLKEN
    uint32_t reserved3[(0x200 - 0x140) / 4];
    volatile uint32_t WRITELOCK;            // 0x1200
    const volatile uint32_t CLKSTATUS;      // 0x1204
    uint32_t reserved4[(0x308 - 0x208) / 4];
    volatile uint32_t BORTHRESHOLD;         // 0x1308  1:0 LEVEL
  } SOCLOCK;
};
HW_REG_AT(SysctlRegs, SOCLOCK.SYSOSCCFG, 0x1100);
HW_REG_AT(SysctlRegs, SOCLOCK.MCLKCFG, 0x1104);
HW_REG_AT(SysctlRegs, SOCLOCK.HSCLKEN, 0x1108);
HW_REG_AT(SysctlRegs, SOCLOCK.HSCLKCFG, 0x110C);
HW_REG_AT(SysctlRegs, SOCLOCK.SYSPLLCFG0, 0x1120);
HW_REG_AT(SysctlRegs, SOCLOCK.SYSPLLCFG1, 0x1124);
HW_REG_AT(SysctlRegs, SOCLOCK.SYSPLLPARAM0, 0x1128);
HW_REG_AT(SysctlRegs, SOCLOCK.SYSPLLPARAM1, 0x112C);
HW_REG_AT(SysctlRegs, SOCLOCK.GENCLKCFG, 0x1138);
HW_REG_AT(SysctlRegs, SOCLOCK.GENCLKEN, 0x113C);
HW_REG_AT(SysctlRegs, SOCLOCK.WRITELOCK, 0x1200);
HW_REG_AT(SysctlRegs, SOCLOCK.CLKSTATUS, 0x1204);
HW_REG_AT(SysctlRegs, SOCLOCK.BORTHRESHOLD, 0x1308);

inline constexpr uintptr_t SYSCTL_BASE = 0x400AF000u;

// CLKSTATUS bits the clock start-up waits on.
namespace clkstatus {
inline constexpr uint32_t HSCLKMUX = 1u << 4;
inline constexpr uint32_t SYSPLLGOOD = 1u << 9;
inline constexpr uint32_t LFOSCGOOD = 1u << 11;
inline constexpr uint32_t SYSPLLOFF = 1u << 14;
inline constexpr uint32_t HSCLKGOOD = 1u << 21;
}  // namespace clkstatus

}  // namespace hw

inline constexpr hw::Block<hw::SysctlRegs, hw::SYSCTL_BASE> SYSCTL{};
