// Cortex-M0+ system registers: NVIC, SCB and SysTick (ARMv6-M), plus the
// chip's interrupt numbers.
#pragma once

#include "hw/block.h"

namespace hw {

struct NvicRegs {
  volatile uint32_t ISER[1];                // 0xE000E100  write 1 enables IRQ n
  uint32_t reserved0[(0x080 - 0x004) / 4];
  volatile uint32_t ICER[1];                // 0xE000E180  write 1 disables IRQ n
  uint32_t reserved1[(0x100 - 0x084) / 4];
  volatile uint32_t ISPR[1];                // 0xE000E200  write 1 pends IRQ n
  uint32_t reserved2[(0x180 - 0x104) / 4];
  volatile uint32_t ICPR[1];                // 0xE000E280  write 1 un-pends IRQ n
  uint32_t reserved3[(0x300 - 0x184) / 4];
  volatile uint32_t IP[8];                  // 0xE000E400  byte n%4 of IP[n/4]; word access only
};
HW_REG_AT(NvicRegs, ISER, 0x000);
HW_REG_AT(NvicRegs, ICER, 0x080);
HW_REG_AT(NvicRegs, ISPR, 0x100);
HW_REG_AT(NvicRegs, ICPR, 0x180);
HW_REG_AT(NvicRegs, IP[0], 0x300);
HW_REG_AT(NvicRegs, IP[7], 0x31C);

struct ScbRegs {
  const volatile uint32_t CPUID;            // 0xE000ED00
  volatile uint32_t ICSR;                   // 0xE000ED04  28 PENDSVSET, 26 PENDSTSET, 5:0 VECTACTIVE
  volatile uint32_t VTOR;                   // 0xE000ED08
  volatile uint32_t AIRCR;                  // 0xE000ED0C  key 0x05FA in 31:16
  volatile uint32_t SCR;                    // 0xE000ED10  1 SLEEPONEXIT, 2 SLEEPDEEP
  const volatile uint32_t CCR;              // 0xE000ED14  fixed on the M0+
  uint32_t reserved0;
  volatile uint32_t SHP[2];                 // 0xE000ED1C  SHPR2 (SVCall), SHPR3 (PendSV, SysTick)
};
HW_REG_AT(ScbRegs, CPUID, 0x00);
HW_REG_AT(ScbRegs, ICSR, 0x04);
HW_REG_AT(ScbRegs, VTOR, 0x08);
HW_REG_AT(ScbRegs, AIRCR, 0x0C);
HW_REG_AT(ScbRegs, SCR, 0x10);
HW_REG_AT(ScbRegs, CCR, 0x14);
HW_REG_AT(ScbRegs, SHP[0], 0x1C);
HW_REG_AT(ScbRegs, SHP[1], 0x20);

struct SysTickRegs {
  volatile uint32_t CTRL;                   // 0xE000E010  0 ENABLE, 1 TICKINT, 2 CLKSOURCE, 16 COUNTFLAG
  volatile uint32_t LOAD;                   // 0xE000E014  23:0 RELOAD
  volatile uint32_t VAL;                    // 0xE000E018  any write clears it
  const volatile uint32_t CALIB;            // 0xE000E01C
};
HW_REG_AT(SysTickRegs, CTRL, 0x0);
HW_REG_AT(SysTickRegs, LOAD, 0x4);
HW_REG_AT(SysTickRegs, VAL, 0x8);
HW_REG_AT(SysTickRegs, CALIB, 0xC);

inline constexpr uintptr_t SYSTICK_BASE = 0xE000E010u;
inline constexpr uintptr_t NVIC_BASE = 0xE000E100u;
inline constexpr uintptr_t SCB_BASE = 0xE000ED00u;

namespace scb {
inline constexpr uint32_t ICSR_PENDSVSET = 1u << 28;
inline constexpr uint32_t ICSR_PENDSTSET = 1u << 26;
inline constexpr uint32_t ICSR_VECTACTIVE_MASK = 0x3Fu;
inline constexpr uint32_t SCR_SLEEPONEXIT = 1u << 1;
inline constexpr uint32_t SCR_SLEEPDEEP = 1u << 2;
}  // namespace scb

namespace systick {
inline constexpr uint32_t CTRL_ENABLE = 1u << 0;
inline constexpr uint32_t CTRL_TICKINT = 1u << 1;
inline constexpr uint32_t CTRL_CLKSOURCE_CORE = 1u << 2;
inline constexpr uint32_t CTRL_COUNTFLAG = 1u << 16;
inline constexpr uint32_t RELOAD_MAX = 0x00FFFFFFu;
}  // namespace systick

// Device interrupt numbers (vector word = 16 + IRQ).
namespace irq {
inline constexpr unsigned GROUP0 = 0;
inline constexpr unsigned GROUP1 = 1;   // GPIOA, GPIOB
inline constexpr unsigned TIMG8 = 2;
inline constexpr unsigned ADC0 = 4;
inline constexpr unsigned SPI1 = 10;
inline constexpr unsigned UART2 = 14;
inline constexpr unsigned UART0 = 15;
inline constexpr unsigned TIMG7 = 20;
inline constexpr unsigned TIMG12 = 21;
inline constexpr unsigned COUNT = 32;
}  // namespace irq

}  // namespace hw

inline constexpr hw::Block<hw::NvicRegs, hw::NVIC_BASE> NVIC{};
inline constexpr hw::Block<hw::ScbRegs, hw::SCB_BASE> SCB{};
inline constexpr hw::Block<hw::SysTickRegs, hw::SYSTICK_BASE> SysTick{};
