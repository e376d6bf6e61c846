// SYSCTL's clock registers (SOCLOCK group at +0x1000): SYSOSC, the system PLL,
// the high-speed clock mux and the MCLK/ULPCLK dividers. CLKSTATUS is computed
// from the modelled state, so a poll ends only when the clock really is there.
//
// Register decisions (offsets from 0x400AF000):
//   modelled: SYSOSCCFG 0x1100 (FREQ, DISABLE: MCLK and ULPCLK to LFCLK),
//     MCLKCFG 0x1104 (MDIV, UDIV, FLASHWAIT, USEMFTICK, USEHSCLK, USELFCLK),
//     HSCLKEN 0x1108, HSCLKCFG 0x110C, SYSPLLCFG0/1 0x1120/0x1124,
//     SYSPLLPARAM0/1 0x1128/0x112C (the band's factory words or no lock;
//     STARTTIME is the lock time), CLKSTATUS 0x1204 (read-only, writes ignored);
//   stored only, no effect: GENCLKCFG 0x1138 and GENCLKEN 0x113C (CLK_OUT is
//     neither driven onto its pin nor traced), WRITELOCK 0x1200, BORTHRESHOLD
//     0x1308 (the supply never browns out here), MCLKCFG's STOPCLKSTBY and
//     MCLKDEADCHK, SYSOSCCFG.DISABLESTOP (no low-power modes);
//   everything else in the block stops the run with a diagnostic, as does a
//     setting the model cannot follow (HFXT, user SYSOSC trim, a PLL out of range)
//     or one the chip's rules forbid: MCLK above 80 MHz, ULPCLK above 40 MHz,
//     fewer flash wait states than MCLK from HSCLK needs, reserved UDIV or
//     FLASHWAIT codes, SYSOSC disabled under MCLK, the wrong band's PLL words.
// The flash's wait states go to the core's flash read path: FLASHWAIT while
// MCLK runs from HSCLK, else what MCLK's rate needs (SYSCTL's own choice).
#pragma once

#include <string>

#include "chip/ClockTree.h"
#include "chip/RegisterBlock.h"
#include "chip/ScheduledEvent.h"
#include "chip/SysPll.h"

namespace vb {

class Sysctl : public RegisterBlock {
 public:
  static constexpr uint32_t kBase = 0x400AF000u, kSize = 0x2000u;
  static constexpr uint32_t kSysosccfg = 0x1100, kMclkcfg = 0x1104, kHsclken = 0x1108, kHsclkcfg = 0x110C,
                            kSyspllcfg0 = 0x1120, kSyspllcfg1 = 0x1124, kSyspllparam0 = 0x1128, kSyspllparam1 = 0x112C,
                            kGenclkcfg = 0x1138, kGenclken = 0x113C, kWritelock = 0x1200, kClkstatus = 0x1204,
                            kBorthreshold = 0x1308;

  // CLKSTATUS bits.
  static constexpr uint32_t kHsclkMux = 1u << 4, kSysPllGood = 1u << 9, kLfoscGood = 1u << 11, kHsclksOff = 1u << 12,
                            kHfclkOff = 1u << 13, kSysPllOff = 1u << 14, kCurHsclkSel = 1u << 16,
                            kCurMclkSel = 1u << 17, kHsclkGood = 1u << 21, kSysPllBlkUpd = 1u << 29;

  // LFOSC is good this long after power-on.
  static constexpr Picos kLfoscStartup = 20 * 1'000'000ull;  // 20 us
  // PLL lock time when SYSPLLPARAM0.STARTTIME is 0.
  static constexpr Picos kDefaultPllStartTime = 50 * 1'000'000ull;  // 50 us

  Sysctl(Machine& machine, ClockTree& clocks);

  // Power-on reset: MCLK from SYSOSC at 32 MHz, PLL off.
  void reset();
  uint32_t clkstatus() const;

 private:
  enum class PllState { Off, Starting, Locked };

  std::optional<uint32_t> peek_word(uint32_t offset) override;
  bool write_word(uint32_t offset, uint32_t value) override;
  bool steady_word(uint32_t offset) override;
  uint32_t* plain_register(uint32_t offset);
  void write_sysosccfg(uint32_t value);
  void write_mclkcfg(uint32_t value);
  void write_hsclken(uint32_t value);
  void write_pll_setting(uint32_t& reg, uint32_t value, uint32_t mask);
  void start_pll();
  void stop_pll();
  std::string factory_words_mismatch() const;
  std::string clock_rule_broken(const ClockRates& rates) const;
  bool hsclk_good() const;
  uint32_t hsclk_hz() const;
  void update_clocks();

  ClockTree& clocks_;
  Picos power_on_time_;
  ScheduledEvent lock_event_;

  uint32_t sysosccfg_, mclkcfg_, hsclken_, hsclkcfg_;
  uint32_t pllcfg0_, pllcfg1_, pllparam0_, pllparam1_;
  uint32_t genclkcfg_, genclken_, writelock_, borthreshold_;

  PllState pll_ = PllState::Off;
  SysPllOutputs pll_out_;
  bool mclk_from_hsclk_ = false, mclk_from_lfclk_ = false;
};

}  // namespace vb
