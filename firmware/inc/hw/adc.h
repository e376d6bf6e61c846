// ADC0 (12-bit). Every register lives in the ULLMEM group, which starts at
// the block's base.
#pragma once

#include "hw/common.h"

namespace hw {

inline constexpr unsigned ADC_MEMORY_COUNT = 12;  // conversion memories on this device

struct AdcRegs {
  struct {
    uint32_t reserved0[0x800 / 4];
    GprcmRegs GPRCM;                          // 0x0800  CLKCFG: 1:0 SAMPCLK, key 0xA9
    uint32_t reserved1[(0x1020 - 0x818) / 4];
    CpuIntRegs CPU_INT;                       // 0x1020
    uint32_t reserved2[(0x1100 - 0x1050) / 4];
    volatile uint32_t CTL0;                   // 0x1100  0 ENC, 16 PWRDN, 26:24 SCLKDIV
    volatile uint32_t CTL1;                   // 0x1104  8 SC, 17:16 CONSEQ
    volatile uint32_t CTL2;                   // 0x1108
    uint32_t reserved3;
    volatile uint32_t CLKFREQ;                // 0x1110  2:0 FRANGE
    volatile uint32_t SCOMP0;                 // 0x1114
    volatile uint32_t SCOMP1;                 // 0x1118
    uint32_t reserved4[(0x1180 - 0x111C) / 4];
    volatile uint32_t MEMCTL[ADC_MEMORY_COUNT];       // 0x1180  4:0 CHANSEL, 9:8 VRSEL
    uint32_t reserved5[(0x1280 - 0x11B0) / 4];
    const volatile uint32_t MEMRES[ADC_MEMORY_COUNT]; // 0x1280  read clears MEMRESIFGn
    uint32_t reserved6[(0x1340 - 0x12B0) / 4];
    const volatile uint32_t STATUS;           // 0x1340  0 BUSY
  } ULLMEM;
};
HW_REG_AT(AdcRegs, ULLMEM.GPRCM.PWREN, 0x800);
HW_REG_AT(AdcRegs, ULLMEM.GPRCM.RSTCTL, 0x804);
HW_REG_AT(AdcRegs, ULLMEM.GPRCM.CLKCFG, 0x808);
HW_REG_AT(AdcRegs, ULLMEM.GPRCM.STAT, 0x814);
HW_REG_AT(AdcRegs, ULLMEM.CPU_INT.IIDX, 0x1020);
HW_REG_AT(AdcRegs, ULLMEM.CPU_INT.IMASK, 0x1028);
HW_REG_AT(AdcRegs, ULLMEM.CPU_INT.ICLR, 0x1048);
HW_REG_AT(AdcRegs, ULLMEM.CTL0, 0x1100);
HW_REG_AT(AdcRegs, ULLMEM.CTL1, 0x1104);
HW_REG_AT(AdcRegs, ULLMEM.CTL2, 0x1108);
HW_REG_AT(AdcRegs, ULLMEM.CLKFREQ, 0x1110);
HW_REG_AT(AdcRegs, ULLMEM.SCOMP0, 0x1114);
HW_REG_AT(AdcRegs, ULLMEM.SCOMP1, 0x1118);
HW_REG_AT(AdcRegs, ULLMEM.MEMCTL[0], 0x1180);
HW_REG_AT(AdcRegs, ULLMEM.MEMCTL[ADC_MEMORY_COUNT - 1], 0x1180 + 4 * (ADC_MEMORY_COUNT - 1));
HW_REG_AT(AdcRegs, ULLMEM.MEMRES[0], 0x1280);
HW_REG_AT(AdcRegs, ULLMEM.STATUS, 0x1340);

inline constexpr uintptr_t ADC0_BASE = 0x40000000u;

namespace adc {
inline constexpr uint32_t CTL0_ENC = 1u << 0;
inline constexpr uint32_t CTL1_SC = 1u << 8;
inline constexpr uint32_t STATUS_BUSY = 1u << 0;
inline constexpr uint32_t VRSEL_VDDA = 0x000u;      // MEMCTL reference field values
inline constexpr uint32_t VRSEL_EXTERNAL = 0x100u;
inline constexpr uint32_t VRSEL_INTERNAL = 0x200u;
inline constexpr uint32_t VRSEL_INTERNAL_TOO = 0x300u;  // behaves as VRSEL_INTERNAL
}  // namespace adc

}  // namespace hw

inline constexpr hw::Block<hw::AdcRegs, hw::ADC0_BASE> ADC0{};
