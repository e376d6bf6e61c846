// UART0 (extended variant) and UART2 (main variant). Every register the
// firmware uses sits at the same offset in both, so one overlay serves both.
#pragma once

#include "hw/common.h"

namespace hw {

struct UartRegs {
  uint32_t reserved0[0x800 / 4];
  GprcmRegs GPRCM;                          // 0x0800  CLKCFG: bit 8 BLOCKASYNC
  uint32_t reserved1[(0x1000 - 0x818) / 4];
  volatile uint32_t CLKDIV;                 // 0x1000  2:0 RATIO, divide by RATIO + 1
  uint32_t reserved2;
  volatile uint32_t CLKSEL;                 // 0x1008  one-hot, bit 3 BUSCLK
  uint32_t reserved3[(0x1020 - 0x100C) / 4];
  CpuIntRegs CPU_INT;                       // 0x1020
  uint32_t reserved4[(0x10E4 - 0x1050) / 4];
  volatile uint32_t INTCTL;                 // 0x10E4
  uint32_t reserved5[(0x1100 - 0x10E8) / 4];
  volatile uint32_t CTL0;                   // 0x1100
  volatile uint32_t LCRH;                   // 0x1104
  const volatile uint32_t STAT;             // 0x1108
  volatile uint32_t IFLS;                   // 0x110C
  volatile uint32_t IBRD;                   // 0x1110
  volatile uint32_t FBRD;                   // 0x1114
  volatile uint32_t GFCTL;                  // 0x1118
  uint32_t reserved6;
  volatile uint32_t TXDATA;                 // 0x1120  write pushes the TX FIFO
  const volatile uint32_t RXDATA;           // 0x1124  read pops the RX FIFO
};
HW_REG_AT(UartRegs, GPRCM.PWREN, 0x800);
HW_REG_AT(UartRegs, GPRCM.RSTCTL, 0x804);
HW_REG_AT(UartRegs, GPRCM.CLKCFG, 0x808);
HW_REG_AT(UartRegs, GPRCM.STAT, 0x814);
HW_REG_AT(UartRegs, CLKDIV, 0x1000);
HW_REG_AT(UartRegs, CLKSEL, 0x1008);
HW_REG_AT(UartRegs, CPU_INT.IIDX, 0x1020);
HW_REG_AT(UartRegs, CPU_INT.IMASK, 0x1028);
HW_REG_AT(UartRegs, CPU_INT.RIS, 0x1030);
HW_REG_AT(UartRegs, CPU_INT.MIS, 0x1038);
HW_REG_AT(UartRegs, CPU_INT.ISET, 0x1040);
HW_REG_AT(UartRegs, CPU_INT.ICLR, 0x1048);
HW_REG_AT(UartRegs, INTCTL, 0x10E4);
HW_REG_AT(UartRegs, CTL0, 0x1100);
HW_REG_AT(UartRegs, LCRH, 0x1104);
HW_REG_AT(UartRegs, STAT, 0x1108);
HW_REG_AT(UartRegs, IFLS, 0x110C);
HW_REG_AT(UartRegs, IBRD, 0x1110);
HW_REG_AT(UartRegs, FBRD, 0x1114);
HW_REG_AT(UartRegs, GFCTL, 0x1118);
HW_REG_AT(UartRegs, TXDATA, 0x1120);
HW_REG_AT(UartRegs, RXDATA, 0x1124);

inline constexpr uintptr_t UART0_BASE = 0x40108000u;
inline constexpr uintptr_t UART2_BASE = 0x40102000u;

namespace uart {
inline constexpr uint32_t CTL0_ENABLE = 1u << 0;
inline constexpr uint32_t STAT_RXFE = 1u << 2;   // receive FIFO empty
inline constexpr uint32_t STAT_TXFF = 1u << 7;   // transmit FIFO full
// Interrupt causes: bit in IMASK/RIS/ICLR, and the IIDX value reporting it.
inline constexpr uint32_t INT_RTOUT = 1u << 0;
inline constexpr uint32_t INT_RXINT = 1u << 10;
inline constexpr uint32_t INT_TXINT = 1u << 11;
inline constexpr uint32_t IIDX_RTOUT = 0x01u;
inline constexpr uint32_t IIDX_RXINT = 0x0Bu;
inline constexpr uint32_t IIDX_TXINT = 0x0Cu;
}  // namespace uart

}  // namespace hw

inline constexpr hw::Block<hw::UartRegs, hw::UART0_BASE> UART0{};
inline constexpr hw::Block<hw::UartRegs, hw::UART2_BASE> UART2{};
