// Flash and SRAM of the MSPM0G3507 and the main stack at the top of SRAM.
// The linker script (startup/mspm0g3507.ld) states the same figures.
#pragma once

#include <cstdint>

namespace hw {

inline constexpr uintptr_t FLASH_BASE = 0x00000000u;
inline constexpr uint32_t FLASH_SIZE = 128u * 1024u;
inline constexpr uintptr_t SRAM_BASE = 0x20200000u;
inline constexpr uint32_t SRAM_SIZE = 32u * 1024u;

// The main stack: the 512 bytes below the top of SRAM. Exception handlers and
// start-up code run on it.
inline constexpr uintptr_t MAIN_STACK_TOP = SRAM_BASE + SRAM_SIZE;
inline constexpr uint32_t MAIN_STACK_SIZE = 0x200u;
static_assert(MAIN_STACK_TOP == 0x20208000u);

// One exception frame: R0-R3, R12, LR, return address, xPSR.
inline constexpr uint32_t EXCEPTION_FRAME_SIZE = 32u;

}  // namespace hw
