// Addresses of the MSPM0G3507 that the core itself decodes: regions of the
// Cortex-M0+ memory map, the system control space and the factory words.
#pragma once

#include <cstdint>

#include "core/Machine.h"

namespace vb::memmap {

constexpr uint32_t kCodeRegionEnd = 0x20000000u;        // flash lives at its bottom
constexpr uint32_t kSramRegionEnd = 0x40000000u;        // SRAM lives inside it
constexpr uint32_t kPeripheralBase = 0x40000000u;
constexpr uint32_t kPeripheralEnd = 0x60000000u;
constexpr uint32_t kPpbBase = 0xE0000000u;              // private peripheral bus
constexpr uint32_t kPpbEnd = 0xE0100000u;
constexpr uint32_t kScsBase = 0xE000E000u;              // SysTick, NVIC, SCB
constexpr uint32_t kScsSize = 0x1000u;
constexpr uint32_t kExecuteNeverBase = 0x40000000u;     // peripherals and above never execute

// FACTORYREGION: read-only trim words. Only the PLL start-up words are modelled.
constexpr uint32_t kFactoryBase = 0x41C40000u;
constexpr uint32_t kFactoryPageSize = 0x1000u;

inline bool in_flash(uint32_t a) { return a < kFlashSize; }
inline bool in_sram(uint32_t a) { return a - kSramBase < kSramSize; }

}  // namespace vb::memmap
