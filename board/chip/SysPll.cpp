/*
 * Turns a PLL configuration into its three output rates, or into the reason it cannot lock. Checks
 * run in order and the first failure is reported, so a caller must look at error before using the
 * rates.
 */
#include "chip/SysPll.h"

namespace vb {

namespace {
constexpr uint64_t kMHz = 1'000'000;
constexpr uint64_t kSysoscBaseHz = 32 * kMHz;
}  // namespace

SysPllOutputs sys_pll_outputs(const SysPllConfig& config, uint32_t sysosc_hz) {
  SysPllOutputs out;
  if (config.reference_is_hfclk()) {
    out.error = "the PLL reference HFCLK (SYSPLLCFG0.SYSPLLREF = 1) is not modelled";
    return out;
  }
  if (sysosc_hz != kSysoscBaseHz) {
    out.error = "the PLL needs SYSOSC at its 32 MHz base frequency";
    return out;
  }
  if (config.qdiv() == 0) {
    out.error = "SYSPLLCFG1.QDIV = 0 is invalid";
    return out;
  }
  // pdiv() is 1, 2, 4 or 8, so the division is exact: 32 MHz / 2 x (9 + 1) = 160 MHz.
  uint64_t vco = kSysoscBaseHz / config.pdiv() * (config.qdiv() + 1);
  if (vco < 80 * kMHz || vco > 400 * kMHz) {
    out.error = "the PLL's VCO would run at " + std::to_string(vco / kMHz) + " MHz, outside 80-400 MHz";
    return out;
  }
  out.clk0 = uint32_t(vco / (2 * (config.rdiv_clk0() + 1)));
  out.clk1 = uint32_t(vco / (2 * (config.rdiv_clk1() + 1)));
  out.clk2x = uint32_t(2 * vco / (config.rdiv_clk2x() + 1));
  // The limit counts only while the output is enabled. A 160 MHz VCO with RDIVCLK2X 3 gives 320 /
  // 4 = 80 MHz, which passes.
  if (config.clk2x_enabled() && out.clk2x > 80 * kMHz)
    out.error = "SYSPLLCLK2X would run at " + std::to_string(out.clk2x / kMHz) + " MHz, above 80 MHz";
  return out;
}

}  // namespace vb
