/*
 * Simulates an SPI controller a whole frame at a time rather than bit by bit. TXDATA writes queue
 * values, and try_start_at takes the oldest once the block is enabled, powered and clocked. It
 * schedules two events: capture passes the outgoing frame to the callback, and finish stores the
 * received value and tries the next frame. shifting_ keeps a second frame from starting meanwhile,
 * and frame_end_ carries the exact time from one frame to the next.
 */
#include "chip/Spi.h"

#include <bit>

namespace vb {

namespace {
constexpr uint32_t kCtl1Reset = 0x4, kIflsReset = 0x12;
constexpr uint32_t kEnable = 1u << 0, kLoopBack = 1u << 1, kController = 1u << 2, kMsbFirst = 1u << 4;
constexpr uint32_t kCtl1Unmodelled = 0x3FFF0FE8u;  // POD, parity, CD mode, REPEATTX, RXTIMEOUT
constexpr uint32_t kModelledCauses = Spi::kRxOverflow | Spi::kTxEmpty | Spi::kIdle;

// Mirrors the low bits only: 0b0001 with 4 bits becomes 0b1000, and anything above them is
// dropped.
uint16_t reversed(uint16_t value, unsigned bits) {
  uint16_t out = 0;
  for (unsigned i = 0; i < bits; i++) out |= ((value >> i) & 1u) << (bits - 1 - i);
  return out;
}
}  // namespace

Spi::Spi(Machine& machine, ClockTree& clocks)
    : ChipPeripheral(machine, kBase, "SPI1", 1u << 8),
      clocks_(clocks),
      cpu_int_(0x7FFu),
      capture_event_(machine),
      end_event_(machine) {
  // A frame queued while the clock is stopped has no event pending, so a clock change has to retry
  // the start.
  clocks_.add_listener([this] { try_start(); });
  power_on_reset();
}

void Spi::reset_block() {
  // Both events must go, or a frame begun before the reset would still deliver its data and raise
  // causes afterwards.
  capture_event_.cancel();
  end_event_.cancel();
  clkdiv_ = clksel_ = ctl0_ = clkctl_ = txdata_ = 0;
  ctl1_ = kCtl1Reset;
  ifls_ = kIflsReset;
  tx_fifo_.clear();
  rx_fifo_.clear();
  shifting_ = false;
  cpu_int_.reset();
  select(false);
}

uint32_t Spi::functional_clock_hz() const {
  const uint32_t source = clocks_.selected_hz(clksel_, PowerDomain::PD1);  // SPI1's bus clock is MCLK
  return source / (clkdiv_ + 1);
}

// One serial clock period: 2 x (SCR + 1) x (RATIO + 1) source cycles.
Picos Spi::bit_period() const {
  const uint32_t source = clocks_.selected_hz(clksel_, PowerDomain::PD1);
  if (source == 0) return 0;
  uint64_t cycles = 2ull * ((clkctl_ & 0x3FF) + 1) * (clkdiv_ + 1);
  // With SCR 3, RATIO 0 and a 32 MHz source this is 8 cycles, or 250,000 ps. The largest product,
  // 16384 * 10^12, still fits in 64 bits.
  return cycles * 1'000'000'000'000ull / source;
}

uint32_t Spi::stat() const {
  uint32_t s = 0;
  if (tx_fifo_.empty()) s |= kTfe;
  if (tx_fifo_.size() < kFifoDepth) s |= kTnf;
  if (rx_fifo_.empty()) s |= kRfe;
  if (rx_fifo_.size() < kFifoDepth) s |= kRnf;
  // Queued data counts as busy even while a disabled or unclocked block cannot send it.
  if (shifting_ || !tx_fifo_.empty()) s |= kBusy;
  return s;
}

std::optional<uint32_t> Spi::block_peek(uint32_t offset) {
  switch (offset) {
    case kClkdiv: return clkdiv_;
    case kClksel: return clksel_;
    case kCtl0: return ctl0_;
    case kCtl1: return ctl1_;
    case kClkctl: return clkctl_;
    case kIfls: return ifls_;
    case kStat: return stat();
    case kRxdata: return rx_fifo_.empty() ? 0u : rx_fifo_.front();
    case kTxdata: return txdata_;
    default: return cpu_int_.peek(offset);
  }
}

// Frames start and end in events or on writes; reading RXDATA pops the FIFO
// and IIDX clears its cause.
bool Spi::block_steady(uint32_t offset) {
  switch (offset) {
    case kClkdiv: case kClksel: case kCtl0: case kCtl1: case kClkctl: case kIfls: case kStat: case kTxdata:
    case CpuInt::kImask: case CpuInt::kRis: case CpuInt::kMis:
      return true;
    default:
      return false;
  }
}

std::optional<uint32_t> Spi::block_read(uint32_t offset) {
  if (CpuInt::owns(offset)) return cpu_int_.read(offset);
  if (offset != kRxdata) return block_peek(offset);
  // An empty FIFO must not be popped, as its count would wrap below zero.
  if (rx_fifo_.empty()) return 0u;
  uint16_t value = rx_fifo_.front();
  rx_fifo_.pop_front();
  return value;
}

bool Spi::block_write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case kClkdiv: clkdiv_ = v & 7; break;
    case kClksel:
      if (std::popcount(v & 0xE) > 1) unsupported(offset, "CLKSEL selects more than one clock");
      else clksel_ = v & 0xE;
      break;
    case kCtl0: ctl0_ = v & 0x73FF; break;
    case kCtl1:
      ctl1_ = v & 0x3FFFF9FFu;
      // An unsupported mode stops the run and also loses its enable bit, so the try_start below
      // cannot send a frame in it.
      if (enabled() && !mode_supported()) ctl1_ &= ~kEnable;
      break;
    case kClkctl: clkctl_ = v & 0xF00003FFu; break;
    case kIfls: ifls_ = v & 0x3F; break;
    case kStat: case kRxdata: return true;  // read-only
    case kTxdata:
      txdata_ = v & 0xFFFF;
      // With the FIFO full the value is not queued, though TXDATA still reads it back.
      if (tx_fifo_.size() < kFifoDepth) tx_fifo_.push_back(uint16_t(txdata_));
      break;
    case CpuInt::kImask:
      if (v & ~kModelledCauses) unsupported(offset, "only the RXFIFO_OVF, TXEMPTY and IDLE interrupts are modelled");
      return cpu_int_.write(offset, v & kModelledCauses);
    default: return cpu_int_.write(offset, v);
  }
  // Any of these writes may supply the last missing condition for a frame, such as the enable bit,
  // a clock or data.
  try_start();
  return true;
}

bool Spi::mode_supported() {
  const char* why = nullptr;
  unsigned dss = ctl0_ & 0x1F, frf = (ctl0_ >> 5) & 3;
  if (!(ctl1_ & kController)) why = "peripheral mode (CTL1.CP = 0) is not modelled";
  else if (frf > 1) why = "only Motorola 3- and 4-wire frames (CTL0.FRF 0, 1) are modelled";
  else if (dss < 3 || dss > 15) why = "frames of 4 to 16 bits (CTL0.DSS 3 to 15) are modelled";
  else if (ctl0_ & (1u << 7)) why = "packing (CTL0.PACKEN) is not modelled";
  else if (ctl1_ & kCtl1Unmodelled) why = "parity, command/data mode, repeat and time-out (CTL1) are not modelled";
  if (why) unsupported(kCtl1, why);
  return why == nullptr;
}

// A frame starts as soon as the SPI is enabled, clocked and idle with a frame queued.
// Events run at the first instruction boundary after their time, so a frame
// that follows another starts at that frame's end, not at the boundary.
void Spi::try_start_at(Picos start) {
  if (shifting_ || tx_fifo_.empty() || !enabled() || !powered()) return;
  const Picos period = bit_period();
  if (period == 0) return;
  uint16_t value = tx_fifo_.front() & ((1u << frame_bits()) - 1);
  tx_fifo_.pop_front();
  // TXEMPTY marks the last value leaving the FIFO for the shifter, a whole frame before it has
  // left the wire.
  if (tx_fifo_.empty()) cpu_int_.raise(kTxEmpty);
  shifting_ = true;
  unsigned bits = frame_bits();
  bool spo = ctl0_ & (1u << 8), sph = ctl0_ & (1u << 9);
  // The callback gets the first bit sent as the top bit in either bit order, with the settings as
  // they were at the start of the frame.
  current_ = {ctl1_ & kMsbFirst ? value : reversed(value, bits), bits, spo, sph, period};
  if (((ctl0_ >> 5) & 3) == 1) select(true);
  frame_end_ = start + bits * period;
  Picos end = frame_end_;
  // The last bit is sampled half a period before the end, or at the end itself with SPH set. Eight
  // bits of 250,000 ps end 2,000,000 ps after the start, so capture falls at 1,875,000 or
  // 2,000,000.
  capture_event_.schedule_at(end - (sph ? 0 : period / 2), [this] { capture(); });
  end_event_.schedule_at(end, [this] { finish(); });
}

void Spi::capture() {
  if (frame_fn_) frame_fn_(current_);
}

// The received frame lands; POCI is idle low unless looped back.
void Spi::finish() {
  // If the end is handled while the capture is still pending, the capture is done here, so the
  // callback sees the frame exactly once and before its result is stored.
  if (capture_event_.pending()) {
    capture_event_.cancel();
    capture();
  }
  shifting_ = false;
  // Looped-back data is reversed again for LSB-first, undoing the reversal made at the start.
  uint16_t received = ctl1_ & kLoopBack ? (ctl1_ & kMsbFirst ? current_.value : reversed(current_.value, current_.bits)) : 0;
  // On overflow the new frame is lost and the older ones stay.
  if (rx_fifo_.size() < kFifoDepth) rx_fifo_.push_back(received);
  else cpu_int_.raise(kRxOverflow);
  // A following frame finds the select line still asserted, so the line does not pulse between
  // them; release and IDLE come only when no frame follows.
  try_start_at(frame_end_);
  if (!shifting_) {
    select(false);
    cpu_int_.raise(kIdle);
  }
}

// CTL0.CSSEL is read when a frame asserts the line; the same line is released.
void Spi::select(bool asserted) {
  if (asserted == selected_) return;
  selected_ = asserted;
  if (asserted) selected_line_ = (ctl0_ >> 12) & 3;
  if (select_fn_) select_fn_(selected_line_, asserted);
}

}  // namespace vb
