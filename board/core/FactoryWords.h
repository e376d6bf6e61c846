// The PLL start-up words of FACTORYREGION. Real parts carry per-device trim that
// TI does not publish; these are plausible stand-ins with the documented field
// layout. The firmware copies the 16-32 MHz pair into SYSPLLPARAM0/1, and the
// SYSCTL model may use PARAM0.STARTTIME (bits 5:0, microseconds) as lock delay.
#pragma once

#include <cstdint>
#include <optional>

namespace vb {

// PARAM0: CAPBVAL 0x10 (28:24), CPCURRENT 0x13 (21:16), STARTTIMELP 10 us (13:8),
// STARTTIME 50 us (5:0). PARAM1: LPFRESC 0x20 (31:24), LPFRESA 0x1C0 (17:8),
// LPFCAPA 0x0C (4:0).
constexpr uint32_t kPllStartup0 = 0x10130A32u;
constexpr uint32_t kPllStartup1 = 0x2001C00Cu;

// Word at `offset` into FACTORYREGION, or nothing where no word is modelled.
// The four input ranges (4-8, 8-16, 16-32, 32-48 MHz) share the same values.
inline std::optional<uint32_t> factory_word(uint32_t offset) {
  if (offset < 0x1C || offset > 0x38 || (offset & 3) != 0) return std::nullopt;
  return ((offset - 0x1C) / 4) % 2 == 0 ? kPllStartup0 : kPllStartup1;
}

}  // namespace vb
