// General-purpose timers TIMG7 and TIMG8 (16-bit, with prescaler) and
// TIMG12 (32-bit). TIMG12 has no prescaler: its COMMONREGS.CPS and CPSV slots
// are kept here only so that one overlay serves all three, and must not be used.
#pragma once

#include "hw/common.h"

namespace hw {

struct TimgRegs {
  uint32_t reserved0[0x800 / 4];
  GprcmRegs GPRCM;                          // 0x0800  no CLKCFG on timers
  uint32_t reserved1[(0x1000 - 0x818) / 4];
  volatile uint32_t CLKDIV;                 // 0x1000  2:0 RATIO
  uint32_t reserved2;
  volatile uint32_t CLKSEL;                 // 0x1008  bit 3 BUSCLK
  uint32_t reserved3[(0x1020 - 0x100C) / 4];
  CpuIntRegs CPU_INT;                       // 0x1020  IIDX 1 = zero event
  uint32_t reserved4[(0x1100 - 0x1050) / 4];
  struct {
    uint32_t reserved0[2];                  // 0x1100
    volatile uint32_t CCLKCTL;              // 0x1108  bit 0 CLKEN
    volatile uint32_t CPS;                  // 0x110C  7:0 PCNT (absent on TIMG12)
    const volatile uint32_t CPSV;           // 0x1110  (absent on TIMG12)
  } COMMONREGS;
  uint32_t reserved5[(0x1800 - 0x1114) / 4];
  struct {
    volatile uint32_t CTR;                  // 0x1800
    volatile uint32_t CTRCTL;               // 0x1804
    volatile uint32_t LOAD;                 // 0x1808
  } COUNTERREGS;
};
HW_REG_AT(TimgRegs, GPRCM.PWREN, 0x800);
HW_REG_AT(TimgRegs, GPRCM.RSTCTL, 0x804);
HW_REG_AT(TimgRegs, GPRCM.STAT, 0x814);
HW_REG_AT(TimgRegs, CLKDIV, 0x1000);
HW_REG_AT(TimgRegs, CLKSEL, 0x1008);
HW_REG_AT(TimgRegs, CPU_INT.IIDX, 0x1020);
HW_REG_AT(TimgRegs, CPU_INT.IMASK, 0x1028);
HW_REG_AT(TimgRegs, CPU_INT.RIS, 0x1030);
HW_REG_AT(TimgRegs, CPU_INT.MIS, 0x1038);
HW_REG_AT(TimgRegs, CPU_INT.ISET, 0x1040);
HW_REG_AT(TimgRegs, CPU_INT.ICLR, 0x1048);
HW_REG_AT(TimgRegs, COMMONREGS.CCLKCTL, 0x1108);
HW_REG_AT(TimgRegs, COMMONREGS.CPS, 0x110C);
HW_REG_AT(TimgRegs, COMMONREGS.CPSV, 0x1110);
HW_REG_AT(TimgRegs, COUNTERREGS.CTR, 0x1800);
HW_REG_AT(TimgRegs, COUNTERREGS.CTRCTL, 0x1804);
HW_REG_AT(TimgRegs, COUNTERREGS.LOAD, 0x1808);

inline constexpr uintptr_t TIMG7_BASE = 0x4086A000u;
inline constexpr uintptr_t TIMG8_BASE = 0x40090000u;
inline constexpr uintptr_t TIMG12_BASE = 0x40870000u;

namespace timg {
inline constexpr uint32_t CTRCTL_EN = 1u << 0;
inline constexpr uint32_t CTRCTL_REPEAT_DOWN = 0x2u;  // repeat, count down, load on enable
inline constexpr uint32_t CCLKCTL_CLKEN = 1u << 0;
inline constexpr uint32_t INT_ZERO = 1u << 0;
inline constexpr uint32_t IIDX_ZERO = 0x01u;
}  // namespace timg

}  // namespace hw

inline constexpr hw::Block<hw::TimgRegs, hw::TIMG7_BASE> TIMG7{};
inline constexpr hw::Block<hw::TimgRegs, hw::TIMG8_BASE> TIMG8{};
inline constexpr hw::Block<hw::TimgRegs, hw::TIMG12_BASE> TIMG12{};
