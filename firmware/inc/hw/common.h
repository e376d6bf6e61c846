// Register groups that every MSPM0G3507 peripheral repeats at the same offsets:
// GPRCM (power, reset, clock gate) at +0x800 and CPU_INT (interrupt event 0)
// at +0x1020.
#pragma once

#include "hw/block.h"

namespace hw {

// Power, reset and clock-gate group, placed at peripheral offset 0x800.
struct GprcmRegs {
  volatile uint32_t PWREN;         // 0x800  bit 0 ENABLE, key 0x26 in 31:24
  volatile uint32_t RSTCTL;        // 0x804  write-only; key 0xB1 in 31:24
  volatile uint32_t CLKCFG;        // 0x808  only UART, SPI and ADC have it; key 0xA9
  uint32_t reserved0[2];           // 0x80C
  const volatile uint32_t STAT;    // 0x814  bit 16 RESETSTKY
};
HW_REG_AT(GprcmRegs, PWREN, 0x00);
HW_REG_AT(GprcmRegs, RSTCTL, 0x04);
HW_REG_AT(GprcmRegs, CLKCFG, 0x08);
HW_REG_AT(GprcmRegs, STAT, 0x14);

// Interrupt-event-0 group, placed at peripheral offset 0x1020.
struct CpuIntRegs {
  const volatile uint32_t IIDX;    // 0x1020 index of highest pending cause; read clears it
  uint32_t reserved0;
  volatile uint32_t IMASK;         // 0x1028
  uint32_t reserved1;
  const volatile uint32_t RIS;     // 0x1030 raw flags
  uint32_t reserved2;
  const volatile uint32_t MIS;     // 0x1038 RIS & IMASK
  uint32_t reserved3;
  volatile uint32_t ISET;          // 0x1040 write-only, 1 sets RIS bit
  uint32_t reserved4;
  volatile uint32_t ICLR;          // 0x1048 write-only, 1 clears RIS bit
  uint32_t reserved5;
};
HW_REG_AT(CpuIntRegs, IIDX, 0x00);
HW_REG_AT(CpuIntRegs, IMASK, 0x08);
HW_REG_AT(CpuIntRegs, RIS, 0x10);
HW_REG_AT(CpuIntRegs, MIS, 0x18);
HW_REG_AT(CpuIntRegs, ISET, 0x20);
HW_REG_AT(CpuIntRegs, ICLR, 0x28);
static_assert(sizeof(CpuIntRegs) == 0x30);

// Words written to GPRCM to reset a peripheral and then power it up.
namespace gprcm {
inline constexpr uint32_t RESET_AND_CLEAR_STICKY = 0xB1000003u;  // RSTCTL
inline constexpr uint32_t POWER_ENABLE = 0x26000001u;            // PWREN
inline constexpr uint32_t CLKCFG_KEY = 0xA9000000u;              // CLKCFG key, no options
}  // namespace gprcm

// CLKSEL value selecting the bus clock of the peripheral's power domain.
inline constexpr uint32_t CLKSEL_BUSCLK = 0x8u;

}  // namespace hw
