// IOMUX pin control. The data sheet's PINCMn is IOMUX->SECCFG.PINCM[n - 1].
#pragma once

#include "hw/block.h"

namespace hw {

struct IomuxRegs {
  struct {
    uint32_t reserved0;                 // 0x000
    volatile uint32_t PINCM[251];       // 0x004 + 4 * i
  } SECCFG;
};
HW_REG_AT(IomuxRegs, SECCFG.PINCM[0], 0x004);
HW_REG_AT(IomuxRegs, SECCFG.PINCM[35], 0x090);  // PINCM36, PA14
HW_REG_AT(IomuxRegs, SECCFG.PINCM[56], 0x0E4);  // PINCM57, PB26

inline constexpr uintptr_t IOMUX_BASE = 0x40428000u;

// PINCM fields used by the drivers.
namespace pincm {
inline constexpr uint32_t FUNCTION_MASK = 0x3Fu;    // bits 5:0, 1 = GPIO
inline constexpr uint32_t CONNECT = 1u << 7;        // PC
inline constexpr uint32_t PULL_DOWN = 1u << 16;     // PIPD
inline constexpr uint32_t PULL_UP = 1u << 17;       // PIPU
inline constexpr uint32_t INPUT_ENABLE = 1u << 18;  // INENA
inline constexpr uint32_t HIGH_DRIVE = 1u << 20;    // DRV
inline constexpr uint32_t GPIO = CONNECT | 1u;      // 0x81
}  // namespace pincm

// Index into SECCFG.PINCM for the data sheet's PINCMn.
constexpr unsigned pincmIndex(unsigned n) { return n - 1u; }

}  // namespace hw

inline constexpr hw::Block<hw::IomuxRegs, hw::IOMUX_BASE> IOMUX{};
