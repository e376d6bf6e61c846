// SPI1. Unlike UART, TIMG and VREF, its CLKSEL sits at 0x1004.
#pragma once

#include "hw/common.h"

namespace hw {

struct SpiRegs {
  uint32_t reserved0[0x800 / 4];
  GprcmRegs GPRCM;                          // 0x0800  CLKCFG: bit 8 BLOCKASYNC
  uint32_t reserved1[(0x1000 - 0x818) / 4];
  volatile uint32_t CLKDIV;                 // 0x1000  2:0 RATIO
  volatile uint32_t CLKSEL;                 // 0x1004  bit 3 SYSCLK (MCLK for SPI1)
  uint32_t reserved2[(0x1020 - 0x1008) / 4];
  CpuIntRegs CPU_INT;                       // 0x1020
  uint32_t reserved3[(0x1100 - 0x1050) / 4];
  volatile uint32_t CTL0;                   // 0x1100
  volatile uint32_t CTL1;                   // 0x1104
  volatile uint32_t CLKCTL;                 // 0x1108  9:0 SCR
  volatile uint32_t IFLS;                   // 0x110C
  const volatile uint32_t STAT;             // 0x1110
  uint32_t reserved4[(0x1130 - 0x1114) / 4];
  const volatile uint32_t RXDATA;           // 0x1130  read pops the RX FIFO
  uint32_t reserved5[(0x1140 - 0x1134) / 4];
  volatile uint32_t TXDATA;                 // 0x1140  write pushes the TX FIFO
};
HW_REG_AT(SpiRegs, GPRCM.PWREN, 0x800);
HW_REG_AT(SpiRegs, GPRCM.RSTCTL, 0x804);
HW_REG_AT(SpiRegs, GPRCM.CLKCFG, 0x808);
HW_REG_AT(SpiRegs, GPRCM.STAT, 0x814);
HW_REG_AT(SpiRegs, CLKDIV, 0x1000);
HW_REG_AT(SpiRegs, CLKSEL, 0x1004);
HW_REG_AT(SpiRegs, CPU_INT.IIDX, 0x1020);
HW_REG_AT(SpiRegs, CPU_INT.IMASK, 0x1028);
HW_REG_AT(SpiRegs, CPU_INT.ICLR, 0x1048);
HW_REG_AT(SpiRegs, CTL0, 0x1100);
HW_REG_AT(SpiRegs, CTL1, 0x1104);
HW_REG_AT(SpiRegs, CLKCTL, 0x1108);
HW_REG_AT(SpiRegs, IFLS, 0x110C);
HW_REG_AT(SpiRegs, STAT, 0x1110);
HW_REG_AT(SpiRegs, RXDATA, 0x1130);
HW_REG_AT(SpiRegs, TXDATA, 0x1140);

inline constexpr uintptr_t SPI1_BASE = 0x4046A000u;

namespace spi {
inline constexpr uint32_t STAT_TFE = 1u << 0;    // transmit FIFO empty
inline constexpr uint32_t STAT_TNF = 1u << 1;    // transmit FIFO not full
inline constexpr uint32_t STAT_RFE = 1u << 2;    // receive FIFO empty
inline constexpr uint32_t STAT_BUSY = 1u << 4;   // shifting, or TX FIFO not empty
}  // namespace spi

}  // namespace hw

inline constexpr hw::Block<hw::SpiRegs, hw::SPI1_BASE> SPI1{};
