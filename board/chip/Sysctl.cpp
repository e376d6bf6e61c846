/*
 * Keeps the clock registers and derives from them which source drives MCLK, how fast MCLK and
 * ULPCLK run and how many wait states the flash gets. Register writes are checked first, then
 * stored, and those that affect a clock end in update_clocks(), the one place that sets the clock
 * tree and the flash read path. Enabling the PLL validates its settings and schedules a lock
 * event; until that fires, a request for the high-speed clock leaves MCLK on its present source.
 * CLKSTATUS is put together from this state on each read, so it has no storage of its own.
 */
#include "chip/Sysctl.h"

#include "core/Diagnostics.h"
#include "core/FactoryWords.h"
#include "core/MemoryMap.h"

namespace vb {

namespace {

constexpr uint32_t kSysoscMask = 0x00030703, kMclkMask = 0x00711F3F, kHsclkenMask = 0x00010101;
constexpr uint32_t kPllCfg0Mask = 0x000FFF73, kPllCfg1Mask = 0x00007F03;
constexpr uint32_t kParam0Mask = 0x9F3F3F3F, kParam1Mask = 0xFF03FF1F;
constexpr uint32_t kGenclkcfgMask = 0x1FFFF3FF, kGenclkenMask = 0x11;

constexpr uint32_t kSysPllEn = 1u << 8, kHfxtEn = 1u << 0, kUseExtHfclk = 1u << 16;
constexpr uint32_t kUseHsclk = 1u << 16, kUseLfclk = 1u << 20, kUseMfTick = 1u << 12;
constexpr uint32_t kSysoscDisable = 1u << 10;
constexpr uint32_t kMaxMclkHz = 80'000'000, kMaxUlpclkHz = 40'000'000;
constexpr unsigned kMaxFlashWait = 2;
constexpr Picos kPicosPerUs = 1'000'000;

unsigned mdiv(uint32_t mclkcfg) { return mclkcfg & 0xF; }
unsigned udiv(uint32_t mclkcfg) { return (mclkcfg >> 4) & 3; }
unsigned flashwait(uint32_t mclkcfg) { return (mclkcfg >> 8) & 0xF; }

// The wait states the flash needs at an MCLK rate: 0 up to 24 MHz, 1 up to
// 48 MHz, 2 up to 80 MHz (datasheet, recommended operating conditions).
unsigned wait_states_needed(uint32_t mclk_hz) {
  // Both limits are inclusive: exactly 48 MHz still takes 1 wait state, one hertz more takes 2.
  // Rates above 80 MHz also give 2 here and are refused in clock_rule_broken().
  return mclk_hz <= 24'000'000 ? 0 : mclk_hz <= 48'000'000 ? 1 : 2;
}

std::string mhz(uint64_t hz) {
  std::string text = std::to_string(hz / 1'000'000);
  if (uint64_t rest = hz % 1'000'000) text += "." + std::to_string(rest * 1000 / 1'000'000);
  return text + " MHz";
}

}  // namespace

Sysctl::Sysctl(Machine& machine, ClockTree& clocks)
    : RegisterBlock(machine, kBase, "SYSCTL"), clocks_(clocks), power_on_time_(machine.now()), lock_event_(machine) {
  // The register members have no initialisers, so reset() gives them their first values; it must
  // run before anything reads them.
  reset();
}

void Sysctl::reset() {
  // A lock still pending from before the reset would otherwise mark the PLL as locked after it had
  // been turned off.
  lock_event_.cancel();
  sysosccfg_ = 0x00020000;
  // Decodes as MDIV 0, UDIV 1 and FLASHWAIT 2; UDIV and FLASHWAIT take effect only once MCLK runs
  // from HSCLK.
  mclkcfg_ = 0x00000210;
  hsclken_ = hsclkcfg_ = 0;
  pllcfg0_ = pllcfg1_ = pllparam0_ = pllparam1_ = 0;
  genclkcfg_ = genclken_ = writelock_ = borthreshold_ = 0;
  pll_ = PllState::Off;
  pll_out_ = {};
  update_clocks();
}

uint32_t Sysctl::clkstatus() const {
  uint32_t s = (sysosccfg_ & 3) | kHfclkOff;  // LFCLKMUX 0: LFOSC; HFXT is never on
  if (mclk_from_hsclk_) s |= kHsclkMux;
  if (pll_ == PllState::Locked) s |= kSysPllGood;
  // Counted from construction, not from reset(): a later reset does not make LFOSC start again.
  if (machine_.now() - power_on_time_ >= kLfoscStartup) s |= kLfoscGood;
  // While the PLL is starting, neither its good bit nor its off bit is set, so software can tell
  // that state from both others.
  if (pll_ == PllState::Off) s |= kSysPllOff | kHsclksOff;
  if (hsclkcfg_ & 1) s |= kCurHsclkSel;
  if (mclk_from_lfclk_) s |= kCurMclkSel;
  if (hsclk_good()) s |= kHsclkGood;
  if (hsclken_ & kSysPllEn) s |= kSysPllBlkUpd;
  return s;
}

// Gives the storage behind a register whose reads simply return what was stored. CLKSTATUS is left
// out because it is computed, and writes do not come through here because each needs its own mask
// and checks.
uint32_t* Sysctl::plain_register(uint32_t offset) {
  switch (offset) {
    case kSysosccfg: return &sysosccfg_;
    case kMclkcfg: return &mclkcfg_;
    case kHsclken: return &hsclken_;
    case kHsclkcfg: return &hsclkcfg_;
    case kSyspllcfg0: return &pllcfg0_;
    case kSyspllcfg1: return &pllcfg1_;
    case kSyspllparam0: return &pllparam0_;
    case kSyspllparam1: return &pllparam1_;
    case kGenclkcfg: return &genclkcfg_;
    case kGenclken: return &genclken_;
    case kWritelock: return &writelock_;
    case kBorthreshold: return &borthreshold_;
    default: return nullptr;
  }
}

std::optional<uint32_t> Sysctl::peek_word(uint32_t offset) {
  if (offset == kClkstatus) return clkstatus();
  if (uint32_t* reg = plain_register(offset)) return *reg;
  return std::nullopt;
}

// CLKSTATUS follows time by itself only until LFOSC has started; the PLL locks in an event.
bool Sysctl::steady_word(uint32_t offset) {
  if (offset == kClkstatus) return machine_.now() - power_on_time_ >= kLfoscStartup;
  return plain_register(offset) != nullptr;
}

bool Sysctl::write_word(uint32_t offset, uint32_t value) {
  switch (offset) {
    case kSysosccfg: write_sysosccfg(value); return true;
    case kMclkcfg: write_mclkcfg(value); return true;
    case kHsclken: write_hsclken(value); return true;
    case kHsclkcfg:
      hsclkcfg_ = value & 1;
      // The selection feeds hsclk_good(), so MCLK may have to leave or join the high-speed clock
      // at once.
      update_clocks();
      return true;
    case kSyspllcfg0: write_pll_setting(pllcfg0_, value, kPllCfg0Mask); return true;
    case kSyspllcfg1: write_pll_setting(pllcfg1_, value, kPllCfg1Mask); return true;
    case kSyspllparam0: write_pll_setting(pllparam0_, value, kParam0Mask); return true;
    case kSyspllparam1: write_pll_setting(pllparam1_, value, kParam1Mask); return true;
    case kGenclkcfg: genclkcfg_ = value & kGenclkcfgMask; return true;
    case kGenclken: genclken_ = value & kGenclkenMask; return true;
    case kWritelock: writelock_ = value & 1; return true;
    case kBorthreshold: borthreshold_ = value & 3; return true;
    // True means the offset is known: the write is accepted and dropped. An unknown offset returns
    // false instead.
    case kClkstatus: return true;
    default: return false;
  }
}

// DISABLE moves MCLK and ULPCLK to LFCLK; it cannot be applied while MCLK
// runs from the high-speed clock, and the PLL loses its reference with SYSOSC.
void Sysctl::write_sysosccfg(uint32_t value) {
  if ((value & 3) > 1) return unsupported(kSysosccfg, "SYSOSC user trim (FREQ 2 or 3) is not modelled");
  // The PLL counts as running from the moment it is enabled, so a PLL still waiting for lock
  // blocks DISABLE as well.
  if ((value & kSysoscDisable) && (mclk_from_hsclk_ || pll_ != PllState::Off))
    return unsupported(kSysosccfg, "SYSOSCCFG.DISABLE = 1 while MCLK runs from HSCLK or the PLL runs from SYSOSC: "
                                   "SYSOSC can be disabled only while MCLK does not depend on it");
  sysosccfg_ = value & kSysoscMask;
  update_clocks();
}

void Sysctl::write_mclkcfg(uint32_t value) {
  // Both codes are checked before the store, so a refused write leaves the old MCLKCFG and the
  // clocks untouched.
  if (udiv(value) == 3) return unsupported(kMclkcfg, "MCLKCFG.UDIV = 3 is reserved");
  if (flashwait(value) > kMaxFlashWait)
    return unsupported(kMclkcfg, "MCLKCFG.FLASHWAIT = " + std::to_string(flashwait(value)) +
                                     " is reserved: only 0, 1 and 2 wait states are defined");
  mclkcfg_ = value & kMclkMask;
  update_clocks();
}

void Sysctl::write_hsclken(uint32_t value) {
  if (value & (kHfxtEn | kUseExtHfclk)) return unsupported(kHsclken, "HFXT and HFCLK_IN are not modelled");
  // Only a change of the enable bit acts. Writing 1 again neither restarts the lock time nor
  // disturbs a locked PLL.
  bool was_on = hsclken_ & kSysPllEn;
  hsclken_ = value & kHsclkenMask;
  bool on = hsclken_ & kSysPllEn;
  if (on && !was_on) start_pll();
  if (!on && was_on) stop_pll();
}

// PLL settings cannot change while the PLL runs (CLKSTATUS.SYSPLLBLKUPD).
void Sysctl::write_pll_setting(uint32_t& reg, uint32_t value, uint32_t mask) {
  // Tests the enable bit, not the lock, so writes are dropped during startup too. This keeps the
  // registers in step with pll_out_, which is computed only when the PLL is enabled.
  if (!(hsclken_ & kSysPllEn)) reg = value & mask;
}

void Sysctl::start_pll() {
  pll_out_ = sys_pll_outputs({pllcfg0_, pllcfg1_}, clocks_.sysosc_hz());
  // Both checks come before the state changes, so a PLL that cannot lock stays Off and no lock
  // event is scheduled.
  if (!pll_out_.error.empty()) return unsupported(kHsclken, pll_out_.error);
  if (std::string why = factory_words_mismatch(); !why.empty()) return unsupported(kSyspllparam0, why);
  pll_ = PllState::Starting;
  // STARTTIME counts microseconds in the low six bits: 10 gives a 10 us lock time, 0 selects the
  // 50 us default.
  Picos start_time = (pllparam0_ & 0x3F) * kPicosPerUs;
  if (start_time == 0) start_time = kDefaultPllStartTime;
  lock_event_.schedule_at(machine_.now() + start_time, [this] {
    pll_ = PllState::Locked;
    // If USEHSCLK was set before the lock, this is the call that moves MCLK over to the PLL.
    update_clocks();
  });
}

void Sysctl::stop_pll() {
  // Without the cancel, a PLL disabled during startup would still become locked later. The update
  // then takes MCLK off the PLL if it was running from it.
  lock_event_.cancel();
  pll_ = PllState::Off;
  update_clocks();
}

// The PLL locks only with the factory's analog settings for its loop input's
// band in SYSPLLPARAM0/1; the start times are free.
std::string Sysctl::factory_words_mismatch() const {
  // With SYSOSC at 32 MHz, a PDIV field of 2 divides by 4 and gives an 8 MHz loop input.
  const uint64_t loop_in = clocks_.sysosc_hz() / SysPllConfig{pllcfg0_, pllcfg1_}.pdiv();
  const std::optional<unsigned> band = pll_band(loop_in);
  if (!band) return "SYSPLLCFG1.PDIV gives a loop input of " + mhz(loop_in) + ", outside the PLL's 4-48 MHz";
  const PllStartupWords& words = kPllStartup[*band];
  // PARAM0 is compared only in its band fields, since it also holds the free start time; PARAM1
  // must match in full.
  if ((pllparam0_ & kPllParam0BandFields) == (words.param0 & kPllParam0BandFields) && pllparam1_ == words.param1)
    return "";
  // Each band takes two 32-bit words, hence 8 bytes per band; the second word is at address + 4.
  const uint32_t address = memmap::kFactoryBase + kPllStartupOffset + 8 * *band;
  return "SYSPLLPARAM0/1 = " + hex32(pllparam0_) + "/" + hex32(pllparam1_) + " are not the factory words for the " +
         mhz(loop_in) + " loop input (PLLSTARTUP0/1 at " + hex32(address) + "/" + hex32(address + 4) +
         "): the PLL does not lock";
}

bool Sysctl::hsclk_good() const {
  if (hsclkcfg_ & 1) return false;  // HFCLK: never running here
  if (pll_ != PllState::Locked) return false;
  SysPllConfig config{pllcfg0_, pllcfg1_};
  // A locked PLL is not enough: the output that MCLK would take, CLK2X or CLK0, must itself be
  // enabled.
  return config.mclk_from_clk2x() ? config.clk2x_enabled() : config.clk0_enabled();
}

// Meaningful only while hsclk_good() holds, as pll_out_ keeps its old rates after the PLL stops.
uint32_t Sysctl::hsclk_hz() const {
  return SysPllConfig{pllcfg0_, pllcfg1_}.mclk_from_clk2x() ? pll_out_.clk2x : pll_out_.clk0;
}

// The MCLK mux follows its request as soon as the requested source is good,
// and falls back to SYSOSC if the high-speed clock goes away. LFCLK wins over
// HSCLK when both are requested.
void Sysctl::update_clocks() {
  ClockRates rates;
  const bool sysosc_off = sysosccfg_ & kSysoscDisable;
  rates.sysosc = sysosc_off ? 0 : (sysosccfg_ & 3) == 1 ? 4'000'000 : 32'000'000;
  // Disabling SYSOSC forces LFCLK even without USELFCLK, because the fallback source is gone.
  mclk_from_lfclk_ = (mclkcfg_ & kUseLfclk) || sysosc_off;
  mclk_from_hsclk_ = !mclk_from_lfclk_ && (mclkcfg_ & kUseHsclk) && hsclk_good();
  if (mclk_from_lfclk_) {
    rates.mclk = rates.ulpclk = ClockTree::kLfclkHz;
  } else if (mclk_from_hsclk_) {
    rates.mclk = hsclk_hz();
    // UDIV applies only on this path. With MCLK at 80 MHz, UDIV 0 would give ULPCLK 80 MHz and be
    // refused; UDIV 1 gives 40 MHz and passes.
    rates.ulpclk = rates.mclk / (udiv(mclkcfg_) + 1);
  } else {
    // MDIV applies only to SYSOSC, and ULPCLK equals MCLK here: 32 MHz with MDIV 3 gives 8 MHz for
    // both.
    rates.mclk = rates.ulpclk = rates.sysosc / (mdiv(mclkcfg_) + 1);
  }
  rates.mfclk = (mclkcfg_ & kUseMfTick) ? ClockTree::kMfclkHz : 0;
  // Checked before anything is passed on, so the clock tree and the flash keep their last valid
  // settings when a rule is broken.
  if (std::string why = clock_rule_broken(rates); !why.empty()) return unsupported(kMclkcfg, why);
  clocks_.set(rates);
  // The path is read, changed in one field and written back so that its other settings survive.
  FlashReadPath path = machine_.flash_read_path();
  path.wait_states = mclk_from_hsclk_ ? flashwait(mclkcfg_) : wait_states_needed(rates.mclk);
  machine_.set_flash_read_path(path);
}

// The limits the manual and datasheet set on MCLK, ULPCLK and the flash. From
// SYSOSC or LFCLK the flash's wait states are SYSCTL's own business.
std::string Sysctl::clock_rule_broken(const ClockRates& rates) const {
  if (rates.mclk > kMaxMclkHz) return "MCLK would run at " + mhz(rates.mclk) + ", above 80 MHz";
  if (rates.ulpclk > kMaxUlpclkHz)
    return "MCLKCFG.UDIV = " + std::to_string(udiv(mclkcfg_)) + " gives ULPCLK " + mhz(rates.ulpclk) +
           " from MCLK " + mhz(rates.mclk) + ": ULPCLK must stay at or below 40 MHz";
  // Programmed wait states may exceed the need but not fall short: at 80 MHz, 2 passes and 1 is
  // refused.
  if (mclk_from_hsclk_ && flashwait(mclkcfg_) < wait_states_needed(rates.mclk))
    return "MCLKCFG.FLASHWAIT = " + std::to_string(flashwait(mclkcfg_)) + " with MCLK at " + mhz(rates.mclk) +
           " from HSCLK: the flash needs " + std::to_string(wait_states_needed(rates.mclk)) +
           " wait states there (0 up to 24 MHz, 1 up to 48 MHz, 2 up to 80 MHz)";
  return "";
}

}  // namespace vb
