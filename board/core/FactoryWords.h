// The PLL start-up words of FACTORYREGION, one pair per band of the PLL's loop
// input (SYSOSC / PDIV). Real parts carry per-device trim that TI does not
// publish; these are plausible stand-ins with the documented field layout,
// different in every band, so that a program copying another band's pair is
// caught. The firmware copies the 16-32 MHz pair into SYSPLLPARAM0/1; the
// SYSCTL model locks the PLL only with the pair of the configured band and
// takes PARAM0.STARTTIME (bits 5:0, microseconds) as the lock delay.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vb {

struct PllStartupWords {
  uint32_t param0;  // CAPBOVERRIDE 31, CAPBVAL 28:24, CPCURRENT 21:16, STARTTIMELP 13:8, STARTTIME 5:0
  uint32_t param1;  // LPFRESC 31:24, LPFRESA 17:8, LPFCAPA 4:0
};

// Bands 4-8, 8-16, 16-32 and 32-48 MHz, at offsets 0x1C, 0x24, 0x2C and 0x34.
// STARTTIME is 50 us and STARTTIMELP 10 us in every band.
constexpr std::array<PllStartupWords, 4> kPllStartup = {{
    {0x08100A32u, 0x18014008u},
    {0x0C110A32u, 0x1C01800Au},
    {0x10130A32u, 0x2001C00Cu},
    {0x14150A32u, 0x2402000Eu},
}};
constexpr uint32_t kPllStartupOffset = 0x1C;
// The PARAM0 fields the factory tunes per band; the start times are the
// program's to choose.
constexpr uint32_t kPllParam0BandFields = 0x9F3F0000u;

// The band of a loop input frequency; nothing outside 4-48 MHz.
inline std::optional<unsigned> pll_band(uint64_t loop_in_hz) {
  constexpr uint64_t kMHz = 1'000'000;
  if (loop_in_hz < 4 * kMHz || loop_in_hz > 48 * kMHz) return std::nullopt;
  if (loop_in_hz < 8 * kMHz) return 0u;
  if (loop_in_hz < 16 * kMHz) return 1u;
  if (loop_in_hz < 32 * kMHz) return 2u;
  return 3u;
}

// Word at `offset` into FACTORYREGION, or nothing where no word is modelled.
inline std::optional<uint32_t> factory_word(uint32_t offset) {
  if (offset < kPllStartupOffset || offset >= kPllStartupOffset + 8 * kPllStartup.size() || (offset & 3) != 0)
    return std::nullopt;
  const PllStartupWords& band = kPllStartup[(offset - kPllStartupOffset) / 8];
  return (offset - kPllStartupOffset) % 8 == 0 ? band.param0 : band.param1;
}

}  // namespace vb
