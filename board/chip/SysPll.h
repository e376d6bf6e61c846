// The system PLL's arithmetic: reference = SYSOSC / PDIV, VCO = reference x
// (QDIV + 1) within 80-400 MHz, CLK0 = VCO / 2(RDIVCLK0 + 1),
// CLK1 = VCO / 2(RDIVCLK1 + 1), CLK2X = 2 VCO / (RDIVCLK2X + 1) at most 80 MHz.
#pragma once

#include <cstdint>
#include <string>

namespace vb {

struct SysPllConfig {
  uint32_t cfg0 = 0;  // SYSPLLCFG0
  uint32_t cfg1 = 0;  // SYSPLLCFG1

  bool reference_is_hfclk() const { return cfg0 & 1; }
  bool mclk_from_clk2x() const { return cfg0 & 2; }  // MCLK2XVCO
  bool clk0_enabled() const { return cfg0 & 0x10; }
  bool clk1_enabled() const { return cfg0 & 0x20; }
  bool clk2x_enabled() const { return cfg0 & 0x40; }
  unsigned rdiv_clk0() const { return (cfg0 >> 8) & 0xF; }
  unsigned rdiv_clk1() const { return (cfg0 >> 12) & 0xF; }
  unsigned rdiv_clk2x() const { return (cfg0 >> 16) & 0xF; }
  unsigned pdiv() const { return 1u << (cfg1 & 3); }
  unsigned qdiv() const { return (cfg1 >> 8) & 0x7F; }
};

struct SysPllOutputs {
  uint32_t clk0 = 0, clk1 = 0, clk2x = 0;
  std::string error;  // why the PLL cannot lock; empty when it can
};

SysPllOutputs sys_pll_outputs(const SysPllConfig& config, uint32_t sysosc_hz);

}  // namespace vb
