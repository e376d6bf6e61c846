// The clocks peripherals count: MCLK (the core and the PD1 bus), ULPCLK (the
// PD0 bus), MFCLK, LFCLK and SYSOSC. SYSCTL decides the rates; the tree passes
// MCLK on to the core and tells every listening model when a rate changes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Machine.h"

namespace vb {

// A block's bus clock is MCLK in power domain PD1 and ULPCLK in PD0.
enum class PowerDomain { PD0, PD1 };

struct ClockRates {
  uint32_t sysosc = 32'000'000;
  uint32_t mclk = 32'000'000;
  uint32_t ulpclk = 32'000'000;
  uint32_t mfclk = 0;  // 4 MHz while MCLKCFG.USEMFTICK is set
  bool operator==(const ClockRates&) const = default;
};

class ClockTree {
 public:
  static constexpr uint32_t kLfclkHz = 32'768;
  static constexpr uint32_t kMfclkHz = 4'000'000;

  explicit ClockTree(Machine& machine) : machine_(machine) { machine_.set_core_clock_hz(rates_.mclk); }

  const ClockRates& rates() const { return rates_; }
  uint32_t mclk_hz() const { return rates_.mclk; }
  uint32_t ulpclk_hz() const { return rates_.ulpclk; }
  uint32_t sysosc_hz() const { return rates_.sysosc; }
  uint32_t mfclk_hz() const { return rates_.mfclk; }
  uint32_t lfclk_hz() const { return kLfclkHz; }
  uint32_t bus_hz(PowerDomain domain) const { return domain == PowerDomain::PD1 ? rates_.mclk : rates_.ulpclk; }
  // The clock a peripheral's one-hot CLKSEL picks: bit 3 its bus clock, bit 2
  // MFCLK, bit 1 LFCLK; 0 when none is selected.
  uint32_t selected_hz(uint32_t clksel, PowerDomain domain) const {
    switch (clksel) {
      case 0x8: return bus_hz(domain);
      case 0x4: return mfclk_hz();
      case 0x2: return lfclk_hz();
      default: return 0;
    }
  }

  // Listeners run after the new rates are in place; a model that counts a
  // clock keeps the rate it counted at until it has been told.
  void add_listener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }

  // Called by SYSCTL.
  void set(const ClockRates& rates) {
    if (rates == rates_) return;
    bool core_changed = rates.mclk != rates_.mclk;
    rates_ = rates;
    if (core_changed) machine_.set_core_clock_hz(rates_.mclk);
    for (auto& fn : listeners_) fn();
  }

 private:
  Machine& machine_;
  ClockRates rates_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace vb
