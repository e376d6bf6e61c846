/*
 * Runs one conversion at a time: a CTL1 write with SC set checks the setup, works out the sample
 * window and schedules a completion event, which reads the input voltage, stores the code and
 * raises the interrupt cause. Register writes are masked and stored, so an unsupported setup is
 * mostly reported when a conversion starts. The channel, reference and resolution are read from
 * the registers again at completion. A bit per memory records unread results and yields the
 * overflow cause. Completion drops ENC, so firmware sets it again before the next SC.
 */
#include "chip/Adc.h"

#include <algorithm>
#include <cmath>

namespace vb {

namespace {

constexpr uint32_t kClkcfgMask = 0x33;    // SAMPCLK, CCONRUN, CCONSTOP
constexpr uint32_t kCauses = 0x000FFF7F;  // OVIFG..UVIFG, MEMRESIFG0..11
constexpr uint32_t kEnc = 1u << 0, kCtl0Mask = 0x07010001;
constexpr uint32_t kTrigsrc = 1u << 0, kSc = 1u << 8, kSampmode = 1u << 20;
constexpr uint32_t kCtl1Mask = 0x77130001;  // SC is not stored: it reads 0
constexpr uint32_t kCtl2Mask = 0x1F1FFD07;
constexpr uint32_t kMemctlMask = 0x1111131F;
constexpr uint32_t kStime = 1u << 12, kAvgen = 1u << 16, kWincomp = 1u << 28;
constexpr unsigned kSclkDivisors[8] = {1, 2, 4, 8, 16, 24, 32, 48};
constexpr Picos kPicosPerSecond = 1'000'000'000'000ull;

unsigned conseq(uint32_t ctl1) { return (ctl1 >> 16) & 3; }
// RES codes 0, 1 and 2 give 12, 10 and 8 bits; start_conversion refuses code 3.
unsigned resolution_bits(uint32_t ctl2) { return 12 - 2 * ((ctl2 >> 1) & 3); }
unsigned start_memory(uint32_t ctl2) { return (ctl2 >> 16) & 0x1F; }

// Offset -> index of a 12-entry register array at `first`, or nothing.
std::optional<unsigned> array_index(uint32_t offset, uint32_t first) {
  if (offset < first || offset >= first + 4 * Adc::kMemories) return std::nullopt;
  return (offset - first) / 4;
}

}  // namespace

Adc::Adc(Machine& machine, ClockTree& clocks, const Vref& vref)
    : ChipPeripheral(machine, kBase, "ADC0", kClkcfgMask),
      clocks_(clocks),
      vref_(vref),
      cpu_int_(kCauses),
      done_(machine) {
  // Called here and not in the base constructor because it dispatches to reset_block, which needs
  // this class's members to exist.
  power_on_reset();
}

void Adc::reset_block() {
  // A pending completion would otherwise store a result and raise a cause after the registers have
  // been cleared.
  done_.cancel();
  busy_ = false;
  ctl0_ = ctl1_ = ctl2_ = clkfreq_ = scomp0_ = scomp1_ = 0;
  memctl_.fill(0);
  memres_.fill(0);
  unread_ = 0;
  cpu_int_.reset();
}

// The alias page calls this directly, past the base class's power check, so the check is repeated
// here. An unpowered read gives 0 and leaves the unread bit and the flag alone.
std::optional<uint32_t> Adc::result(unsigned n, bool consume) {
  if (n >= kMemories) return std::nullopt;
  if (!powered()) return 0u;
  if (consume) {
    unread_ &= ~(1u << n);
    cpu_int_.clear(memres_flag(n));
  }
  return memres_[n];
}

uint32_t* Adc::plain_register(uint32_t offset) {
  switch (offset) {
    case kCtl0: return &ctl0_;
    case kCtl1: return &ctl1_;
    case kCtl2: return &ctl2_;
    case kClkfreq: return &clkfreq_;
    case kScomp0: return &scomp0_;
    case kScomp1: return &scomp1_;
    default:
      if (auto n = array_index(offset, kMemctl0)) return &memctl_[*n];
      return nullptr;
  }
}

std::optional<uint32_t> Adc::block_peek(uint32_t offset) {
  if (uint32_t* reg = plain_register(offset)) return *reg;
  if (auto n = array_index(offset, kMemres0)) return result(*n, false);
  if (offset == kStatus) return (busy_ ? 1u : 0u) | (vref_.ready() ? 2u : 0u);
  return cpu_int_.peek(offset);
}

// Registers whose reads have side effects are picked out first: IIDX acknowledges a cause and
// MEMRES consumes its result. The rest read as they peek.
std::optional<uint32_t> Adc::block_read(uint32_t offset) {
  if (CpuInt::owns(offset)) return cpu_int_.read(offset);
  if (auto n = array_index(offset, kMemres0)) return result(*n, true);
  return block_peek(offset);
}

bool Adc::block_write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case kCtl0: write_ctl0(v); return true;
    case kCtl1: write_ctl1(v); return true;
    case kCtl2: ctl2_ = v & kCtl2Mask; return true;
    case kClkfreq: clkfreq_ = v & 7; return true;
    case kScomp0: scomp0_ = v & 0x3FF; return true;
    case kScomp1: scomp1_ = v & 0x3FF; return true;
    case kStatus: return true;  // read-only
    default:
      if (auto n = array_index(offset, kMemctl0)) {
        memctl_[*n] = v & kMemctlMask;
        return true;
      }
      if (array_index(offset, kMemres0)) return true;  // read-only
      return cpu_int_.write(offset, v);
  }
}

void Adc::write_ctl0(uint32_t v) {
  // Compared with the old CTL0 before it is overwritten, so rewriting CTL0 with ENC already set
  // does not count as enabling.
  bool enabling = (v & kEnc) && !(ctl0_ & kEnc);
  ctl0_ = v & kCtl0Mask;
  if (enabling && (ctl1_ & kTrigsrc)) unsupported(kCtl0, "event-triggered conversions (CTL1.TRIGSRC) are not modelled");
}

// SC starts a conversion only while ENC is set and the converter is idle.
void Adc::write_ctl1(uint32_t v) {
  // Stored before the start, which judges the CONSEQ, SAMPMODE and TRIGSRC bits of this same
  // write. An SC that arrives while busy is dropped, not queued.
  ctl1_ = v & kCtl1Mask;
  if ((v & kSc) && (ctl0_ & kEnc) && !busy_) start_conversion();
}

void Adc::start_conversion() {
  unsigned memory = start_memory(ctl2_);
  // STARTADD can hold up to 31 but there are 12 memories, so the index is checked before the array
  // is touched. The 0 is a filler: the first test below already rejects such an address.
  uint32_t memctl = memory < kMemories ? memctl_[memory] : 0;
  const char* why = nullptr;
  if (memory >= kMemories)
    why = "CTL2.STARTADD selects no conversion memory";
  else if (conseq(ctl1_) != 0)
    why = "sequences and repeated conversions (CTL1.CONSEQ) are not modelled";
  else if (ctl1_ & (kSampmode | kTrigsrc))
    why = "manual sampling and event triggers are not modelled";
  else if (memctl & (kAvgen | kWincomp))
    why = "hardware averaging and the window comparator are not modelled";
  else if (ctl2_ & 0x501)
    why = "FIFO, DMA and signed or left-aligned results (CTL2) are not modelled";
  else if (((ctl2_ >> 1) & 3) == 3)
    why = "CTL2.RES = 3 is reserved";
  if (why) return unsupported(kCtl1, why);
  std::optional<Picos> sampling = sample_time(memory);
  // sample_time has already reported the reason, and busy_ is still false.
  if (!sampling) return;
  busy_ = true;
  Picos sampled_at = machine_.now() + *sampling;
  // The memory index and sampling instant are captured now, so a later CTL2 write cannot redirect
  // the result. A reset cancels this event.
  done_.schedule_at(sampled_at + kConversionTime,
                    [this, memory, sampled_at] { finish_conversion(memory, sampled_at); });
}

// The FRANGE code for a sample clock source: 1-4, >4-8, >8-16, >16-20,
// >20-24, >24-32, >32-40 and >40-48 MHz.
unsigned Adc::frange_for(uint32_t source_hz) {
  // Upper limits are inclusive: 32 MHz passes 4, 8, 16, 20 and 24, stops at 32 and gives code 5.
  // Anything above 40 MHz gives 7.
  static constexpr uint32_t kTops[] = {4, 8, 16, 20, 24, 32, 40};
  unsigned code = 0;
  while (code < 7 && source_hz > kTops[code] * 1'000'000u) ++code;
  return code;
}

// FRANGE describes the source clock before SCLKDIV. A mismatch is legal to
// write; the converter's timing might suffer, so it is reported once.
void Adc::check_frange(uint32_t source_hz) {
  const unsigned wanted = frange_for(source_hz), written = clkfreq_ & 7;
  // A matching conversion leaves the warning armed; reset_block does not rearm it once it has been
  // given.
  if (frange_warned_ || wanted == written) return;
  frange_warned_ = true;
  static constexpr const char* kRanges[] = {"1-4",   "above 4 up to 8",   "above 8 up to 16",  "above 16 up to 20",
                                            "above 20 up to 24", "above 24 up to 32", "above 32 up to 40",
                                            "above 40 up to 48"};
  machine_.warn("ADC0 CLKFREQ.FRANGE = " + std::to_string(written) + " (" + kRanges[written] +
                " MHz) but the sample clock's source runs at " + std::to_string(source_hz / 1'000'000) +
                " MHz, which is FRANGE " + std::to_string(wanted) + " (" + kRanges[wanted] + " MHz)");
}

// SCOMP counts divided sample-clock periods; 0 and 1 both mean one.
std::optional<Picos> Adc::sample_time(unsigned memory) {
  unsigned sampclk = gprcm().clkcfg() & 3;  // 0 ULPCLK, 1 SYSOSC, 2 HFCLK (see the header)
  uint32_t source_hz = sampclk == 0 ? clocks_.ulpclk_hz() : sampclk == 1 ? clocks_.sysosc_hz() : 0;
  // Besides reporting the unsupported clock, this keeps a zero rate out of the division below.
  if (source_hz == 0) {
    unsupported(kCtl1, sampclk == 1 ? "a conversion on the SYSOSC sample clock while SYSOSC is disabled is not modelled"
                                    : "the HFCLK sample clock (CLKCFG.SAMPCLK = 2) is not modelled");
    return std::nullopt;
  }
  check_frange(source_hz);
  uint32_t scomp = (memctl_[memory] & kStime) ? scomp1_ : scomp0_;
  uint64_t source_cycles = uint64_t(std::max<uint32_t>(scomp, 1)) * kSclkDivisors[(ctl0_ >> 24) & 7];
  // Rounded up to a whole picosecond, so the window is never shorter than the clock periods it
  // stands for. SCOMP 10 with divisor 4 at 32 MHz is 40 cycles, or 1,250,000 ps; one cycle at 24
  // MHz becomes 41,667 ps.
  return Picos((static_cast<unsigned __int128>(source_cycles) * kPicosPerSecond + source_hz - 1) / source_hz);
}

// Evaluated at completion, so VREF has to be ready by then, not when SC is written. VRSEL codes 2
// and 3 both take the internal VREF.
std::optional<double> Adc::reference_volts(unsigned memory) {
  switch ((memctl_[memory] >> 8) & 3) {
    case 0: return kVdda;
    case 1: unsupported(kMemctl0 + 4 * memory, "the external reference (VRSEL = 1) is not modelled"); break;
    default:
      if (vref_.ready()) return vref_.volts();
      unsupported(kMemctl0 + 4 * memory, "a conversion against VREF before VREF is ready");
  }
  return std::nullopt;
}

void Adc::finish_conversion(unsigned memory, Picos sampled_at) {
  busy_ = false;
  std::optional<double> reference = reference_volts(memory);
  if (!reference) return;
  const AnalogInput* input = inputs_[memctl_[memory] & 0x1F];
  // The voltage is taken at the end of the sample window, although this event runs kConversionTime
  // later. A channel with nothing connected reads 0 V.
  double volts = input ? input->volts(sampled_at) : 0.0;
  double full_scale = double((1u << resolution_bits(ctl2_)) - 1);
  // 1.65 V against 3.3 V at 12 bits is 2047.5, which rounds to 2048. Voltages above the reference
  // give full scale, negative ones 0.
  uint32_t code = uint32_t(std::clamp(std::round(volts / *reference * full_scale), 0.0, full_scale));
  // Tested before the unread bit is set again below; the new code replaces the unread one even on
  // overflow.
  uint32_t causes = memres_flag(memory) | ((unread_ >> memory & 1) ? kOverflow : 0);
  memres_[memory] = code;
  unread_ |= 1u << memory;
  if (conseq(ctl1_) == 0) ctl0_ &= ~kEnc;
  // Raised last, because the interrupt line may change during the call and the result, unread bit
  // and ENC must already be settled.
  cpu_int_.raise(causes);
}

}  // namespace vb
