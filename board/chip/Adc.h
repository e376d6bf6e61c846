// ADC0 (ADC12): software-triggered single conversions into MEMRES[STARTADD].
// A conversion samples for SCOMP sample-clock periods (at least one; the sample
// clock is CLKCFG.SAMPCLK's source divided per CTL0.SCLKDIV) and then converts
// for kConversionTime; BUSY covers both. The result is the channel's voltage at
// the end of the sample window against VDDA (3.3 V) or the internal VREF.
//
// Not modelled, and stopping the run when a conversion would need them:
// sequences and repeat modes (CONSEQ != 0), manual sampling, event triggers,
// hardware averaging, window comparator, FIFO/DMA, signed or left-aligned
// results, the external reference, the HFCLK sample clock.
//
// CLKCFG.SAMPCLK: 0 ULPCLK, 1 SYSOSC, 2 HFCLK, as TI's device headers, the
// mspm0-data register set and Zephyr's binding encode it (the G350x SVD has 0
// and 1 swapped; the reference manual's field table was not at hand).
// CLKFREQ.FRANGE is compared with the sample clock's source at each
// conversion; a mismatch prints one warning per run and changes nothing else.
// Stored only, no effect: CTL0.PWRDN (the converter is always ready; no
// power-up delay is modelled), CTL2.RSTSAMPCAPEN (no charge is left on the
// sample capacitor between channels), CLKCFG.CCONRUN/CCONSTOP (no low-power
// modes).
#pragma once

#include <array>

#include "chip/AnalogInput.h"
#include "chip/ChipPeripheral.h"
#include "chip/ClockTree.h"
#include "chip/CpuInt.h"
#include "chip/ScheduledEvent.h"
#include "chip/Vref.h"

namespace vb {

class Adc : public ChipPeripheral {
 public:
  static constexpr uint32_t kBase = 0x40000000u, kSize = 0x2000u;
  static constexpr uint32_t kCtl0 = 0x1100, kCtl1 = 0x1104, kCtl2 = 0x1108, kClkfreq = 0x1110, kScomp0 = 0x1114,
                            kScomp1 = 0x1118, kMemctl0 = 0x1180, kMemres0 = 0x1280, kStatus = 0x1340;
  static constexpr unsigned kMemories = 12, kChannels = 32;
  static constexpr double kVdda = 3.3;
  // The converter's own time after the sample window; with the shortest sample
  // time at ULPCLK 40 MHz / 8 a conversion takes 0.2 + 1.0 = 1.2 us.
  static constexpr Picos kConversionTime = 1'000'000;  // 1 us
  static constexpr uint32_t kOverflow = 1u << 0;       // OVIFG
  static constexpr uint32_t memres_flag(unsigned n) { return 1u << (8 + n); }

  Adc(Machine& machine, ClockTree& clocks, const Vref& vref);

  void connect(unsigned channel, const AnalogInput* input) { inputs_.at(channel) = input; }
  CpuInt& interrupts() { return cpu_int_; }
  bool busy() const { return busy_; }

  // MEMRES[n] as the bus sees it (here or through the SVT alias): reading
  // clears MEMRESIFGn. Nothing when n is not a memory.
  std::optional<uint32_t> result(unsigned n, bool consume);

 private:
  std::optional<uint32_t> block_peek(uint32_t offset) override;
  std::optional<uint32_t> block_read(uint32_t offset) override;
  bool block_write(uint32_t offset, uint32_t value) override;
  void reset_block() override;

  uint32_t* plain_register(uint32_t offset);
  void write_ctl0(uint32_t value);
  void write_ctl1(uint32_t value);
  void start_conversion();
  std::optional<Picos> sample_time(unsigned memory);
  static unsigned frange_for(uint32_t source_hz);
  void check_frange(uint32_t source_hz);
  std::optional<double> reference_volts(unsigned memory);
  void finish_conversion(unsigned memory, Picos sampled_at);

  const ClockTree& clocks_;
  const Vref& vref_;
  CpuInt cpu_int_;
  ScheduledEvent done_;
  std::array<const AnalogInput*, kChannels> inputs_{};

  uint32_t ctl0_ = 0, ctl1_ = 0, ctl2_ = 0, clkfreq_ = 0, scomp0_ = 0, scomp1_ = 0;
  std::array<uint32_t, kMemories> memctl_{}, memres_{};
  uint32_t unread_ = 0;  // memories holding a result not yet read
  bool busy_ = false;
  bool frange_warned_ = false;  // once per run, across resets
};

// The SVT alias page at 0x40556000: MEMRES[n] again at +0x280 + 4n.
class AdcResultAlias : public RegisterBlock {
 public:
  static constexpr uint32_t kBase = 0x40556000u, kSize = 0x1000u, kMemres0 = 0x280;

  AdcResultAlias(Machine& machine, Adc& adc) : RegisterBlock(machine, kBase, "ADC0 SVT"), adc_(adc) {}

 private:
  std::optional<uint32_t> peek_word(uint32_t offset) override { return at(offset, false); }
  std::optional<uint32_t> read_word(uint32_t offset) override { return at(offset, true); }
  bool write_word(uint32_t offset, uint32_t) override { return at(offset, false).has_value(); }
  std::optional<uint32_t> at(uint32_t offset, bool consume) {
    if (offset < kMemres0) return std::nullopt;
    return adc_.result((offset - kMemres0) / 4, consume);
  }

  Adc& adc_;
};

}  // namespace vb
