// GPIOA and GPIOB: output latch with atomic set/clear/toggle, output enable,
// input levels and per-pin edge selection. Bit n of each register is pin n.
#pragma once

#include "hw/common.h"

namespace hw {

struct GpioRegs {
  uint32_t reserved0[0x800 / 4];
  GprcmRegs GPRCM;                          // 0x0800
  uint32_t reserved1[(0x1020 - 0x818) / 4];
  CpuIntRegs CPU_INT;                       // 0x1020  IIDX = pin + 1
  uint32_t reserved2[(0x1280 - 0x1050) / 4];
  volatile uint32_t DOUT31_0;               // 0x1280
  uint32_t reserved3[3];
  volatile uint32_t DOUTSET31_0;            // 0x1290  write-only
  uint32_t reserved4[3];
  volatile uint32_t DOUTCLR31_0;            // 0x12A0  write-only
  uint32_t reserved5[3];
  volatile uint32_t DOUTTGL31_0;            // 0x12B0  write-only
  uint32_t reserved6[3];
  volatile uint32_t DOE31_0;                // 0x12C0
  uint32_t reserved7[3];
  volatile uint32_t DOESET31_0;             // 0x12D0  write-only
  uint32_t reserved8[3];
  volatile uint32_t DOECLR31_0;             // 0x12E0  write-only
  uint32_t reserved9[(0x1380 - 0x12E4) / 4];
  const volatile uint32_t DIN31_0;          // 0x1380
  uint32_t reserved10[3];
  volatile uint32_t POLARITY15_0;           // 0x1390  2 bits per pin 0..15
  uint32_t reserved11[3];
  volatile uint32_t POLARITY31_16;          // 0x13A0  2 bits per pin 16..31
};
HW_REG_AT(GpioRegs, GPRCM.PWREN, 0x800);
HW_REG_AT(GpioRegs, GPRCM.RSTCTL, 0x804);
HW_REG_AT(GpioRegs, GPRCM.STAT, 0x814);
HW_REG_AT(GpioRegs, CPU_INT.IIDX, 0x1020);
HW_REG_AT(GpioRegs, CPU_INT.IMASK, 0x1028);
HW_REG_AT(GpioRegs, CPU_INT.RIS, 0x1030);
HW_REG_AT(GpioRegs, CPU_INT.MIS, 0x1038);
HW_REG_AT(GpioRegs, CPU_INT.ISET, 0x1040);
HW_REG_AT(GpioRegs, CPU_INT.ICLR, 0x1048);
HW_REG_AT(GpioRegs, DOUT31_0, 0x1280);
HW_REG_AT(GpioRegs, DOUTSET31_0, 0x1290);
HW_REG_AT(GpioRegs, DOUTCLR31_0, 0x12A0);
HW_REG_AT(GpioRegs, DOUTTGL31_0, 0x12B0);
HW_REG_AT(GpioRegs, DOE31_0, 0x12C0);
HW_REG_AT(GpioRegs, DOESET31_0, 0x12D0);
HW_REG_AT(GpioRegs, DOECLR31_0, 0x12E0);
HW_REG_AT(GpioRegs, DIN31_0, 0x1380);
HW_REG_AT(GpioRegs, POLARITY15_0, 0x1390);
HW_REG_AT(GpioRegs, POLARITY31_16, 0x13A0);

inline constexpr uintptr_t GPIOA_BASE = 0x400A0000u;
inline constexpr uintptr_t GPIOB_BASE = 0x400A2000u;

// Edge codes of a POLARITY field.
namespace polarity {
inline constexpr uint32_t NONE = 0u, RISING = 1u, FALLING = 2u, BOTH = 3u;
}

}  // namespace hw

inline constexpr hw::Block<hw::GpioRegs, hw::GPIOA_BASE> GPIOA{};
inline constexpr hw::Block<hw::GpioRegs, hw::GPIOB_BASE> GPIOB{};
