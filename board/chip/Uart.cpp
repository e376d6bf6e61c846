/*
 * Turns register writes into timed frames on one wire, and frames from the other wire into FIFO
 * entries and interrupt causes. A TXDATA write queues a byte, start_next_frame() hands it to an
 * idle transmitter, and the end of each frame pulls the next. The receiver asks rx_settings() at a
 * start edge and passes the decoded frame to frame_received(). Settings are worked out afresh for
 * each character, so a register change leaves the frame already on the wire alone.
 */
#include "chip/Uart.h"

#include <bit>

namespace vb {

namespace {
constexpr uint32_t kEnable = 1u << 0, kLbe = 1u << 2, kRxe = 1u << 3, kTxe = 1u << 4, kMenc = 1u << 7,
                   kRtsen = 1u << 13, kCtsen = 1u << 14, kFen = 1u << 17, kMsbFirst = 1u << 19;
constexpr uint32_t kBrk = 1u << 0, kPen = 1u << 1, kEps = 1u << 2, kStp2 = 1u << 3, kSps = 1u << 6;
constexpr uint32_t kCtl0Reset = 0x38, kCtl0Writable = 0x000FF7FDu, kLcrhWritable = 0x03FF00FFu;
constexpr uint32_t kIflsReset = 0x22, kIflsWritable = 0x0F77u;
constexpr uint32_t kBlockAsync = 1u << 8;  // GPRCM CLKCFG
// RXDATA's error bits above the data.
constexpr uint32_t kRxFrameError = 1u << 8, kRxParityError = 1u << 9, kRxBreakError = 1u << 10;

unsigned field(uint32_t v, unsigned lsb, unsigned width) { return (v >> lsb) & ((1u << width) - 1); }
}  // namespace

// The callbacks hold this object's address, so it must stay where it was built.
Uart::Uart(Machine& machine, ClockTree& clocks, const UartKind& kind)
    : ChipPeripheral(machine, kind.base, kind.name, kBlockAsync),
      clocks_(clocks),
      kind_(kind),
      cpu_int_(kind.causes),
      transmitter_(machine, tx_line_, [this] { frame_sent(); }),
      receiver_(machine, rx_line_, [this] { return rx_settings(); },
                [this](const ReceivedFrame& frame, Picos end) { frame_received(frame, end); }),
      timeout_(machine) {
  // A new start edge restarts the receive time-out.
  receiver_.on_start([this] { timeout_.cancel(); });
  power_on_reset();
}

void Uart::reset_block() {
  transmitter_.reset();
  receiver_.reset();
  timeout_.cancel();
  tx_fifo_.clear();
  rx_fifo_.clear();
  clkdiv_ = clksel_ = intctl_ = lcrh_ = ibrd_ = fbrd_ = gfctl_ = 0;
  // RXE and TXE are set in this value but ENABLE is clear, so settings() yields nothing until
  // software enables the block.
  ctl0_ = kCtl0Reset;
  ifls_ = kIflsReset;
  cpu_int_.reset();
}

void Uart::power_changed() { start_next_frame(); }

// UART0 and UART2 sit in PD0: their bus clock is ULPCLK.
uint32_t Uart::uart_clock_hz() const {
  return clocks_.selected_hz(clksel_, PowerDomain::PD0) / (clkdiv_ + 1);
}

std::optional<SerialSettings> Uart::settings() const {
  uint32_t clock = uart_clock_hz();
  // A stopped clock would give BitTiming a zero denominator. IBRD = 0 counts as no baud rate even
  // when FBRD is set.
  if (!powered() || !(ctl0_ & kEnable) || ibrd_ == 0 || clock == 0) return std::nullopt;
  // Indexed by CTL0.HSE. The last entry only keeps the lookup in range: write_ctl0() does not let
  // ENABLE be set with code 3.
  static constexpr unsigned kOversampling[] = {16, 8, 3, 16};
  SerialSettings s;
  s.timing = BitTiming::from_divisor(clock, kOversampling[field(ctl0_, 15, 2)], ibrd_, fbrd_);
  s.format.data_bits = 5 + field(lcrh_, 4, 2);
  s.format.parity = !(lcrh_ & kPen) ? Parity::None : (lcrh_ & kEps) ? Parity::Even : Parity::Odd;
  s.format.stop_bits = (lcrh_ & kStp2) ? 2 : 1;
  return s;
}

std::optional<SerialSettings> Uart::tx_settings() const {
  return ctl0_ & kTxe ? settings() : std::nullopt;
}

std::optional<SerialSettings> Uart::rx_settings() const {
  return ctl0_ & kRxe ? settings() : std::nullopt;
}

unsigned Uart::depth() const { return ctl0_ & kFen ? kFifoDepth : 1; }

// The fill level whose crossing raises TXINT (falling to it) and RXINT
// (rising to it); undefined codes act as the default, code 2. Without FIFOs
// the holding register raises them when it empties and when it fills.
unsigned Uart::tx_threshold() const {
  if (!(ctl0_ & kFen)) return 0;
  static constexpr unsigned kLevels[] = {2, 1, 2, 3, 2, 0, 2, 3};
  return kLevels[field(ifls_, 0, 3)];
}

unsigned Uart::rx_threshold() const {
  if (!(ctl0_ & kFen)) return 1;
  static constexpr unsigned kLevels[] = {1, 1, 2, 3, 4, 4, 2, 1};
  return kLevels[field(ifls_, 4, 3)];
}

uint32_t Uart::stat() const {
  uint32_t s = 0;
  if (!tx_fifo_.empty() || transmitter_.busy() || receiver_.receiving()) s |= kBusy;
  if (rx_fifo_.empty()) s |= kRxfe;
  if (rx_fifo_.size() >= depth()) s |= kRxff;
  if (tx_fifo_.empty()) s |= kTxfe;
  if (tx_fifo_.size() >= depth()) s |= kTxff;
  return s;
}

std::optional<uint32_t> Uart::block_peek(uint32_t offset) {
  switch (offset) {
    case kClkdiv: return clkdiv_;
    case kClksel: return clksel_;
    case kIntctl: return intctl_;
    case kCtl0: return ctl0_;
    case kLcrh: return lcrh_;
    case kStat: return stat();
    case kIfls: return ifls_;
    case kIbrd: return ibrd_;
    case kFbrd: return fbrd_;
    case kGfctl: return gfctl_;
    case kTxdata: return 0u;
    // Peeking shows the oldest entry and leaves it queued; only block_read() pops it.
    case kRxdata: return rx_fifo_.empty() ? 0u : uint32_t(rx_fifo_.front());
    default: return cpu_int_.peek(offset);
  }
}

std::optional<uint32_t> Uart::block_read(uint32_t offset) {
  if (offset == kRxdata) return pop_rx();
  if (CpuInt::owns(offset)) return cpu_int_.read(offset);
  return block_peek(offset);
}

bool Uart::block_write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case kClkdiv: clkdiv_ = v & 7; break;
    case kClksel:
      // Each of bits 1 to 3 picks a source: 0x4 is stored, while 0x6 picks two and leaves CLKSEL
      // as it was.
      if (std::popcount(v & 0xE) > 1) unsupported(offset, "CLKSEL selects more than one clock");
      else clksel_ = v & 0xE;
      break;
    case kIntctl: intctl_ = 0; break;  // the re-evaluation strobe reads back 0
    case kCtl0: write_ctl0(v & kCtl0Writable); break;
    case kLcrh:
      // While enabled, an unsupported format is refused and LCRH keeps its old value. While
      // disabled it is stored unchecked, and write_ctl0() checks it when ENABLE is set.
      if (!(ctl0_ & kEnable) || mode_supported(ctl0_, v & kLcrhWritable)) lcrh_ = v & kLcrhWritable;
      break;
    case kStat: break;  // read-only
    case kIfls: ifls_ = v & kIflsWritable; break;
    case kIbrd: ibrd_ = v & 0xFFFF; break;
    case kFbrd: fbrd_ = v & 0x3F; break;
    case kGfctl: gfctl_ = v; break;
    case kTxdata: push_tx(uint8_t(v)); break;
    case kRxdata: break;  // read-only
    default: return cpu_int_.write(offset, v);
  }
  start_next_frame();  // settings may now let a waiting character go
  return true;
}

// Clearing ENABLE lets the character on the wire finish and then holds the rest.
void Uart::write_ctl0(uint32_t v) {
  // An unsupported mode is stored with ENABLE cleared, so no character moves in either direction.
  if ((v & kEnable) && !mode_supported(v, lcrh_)) v &= ~kEnable;
  // The new FEN must be in place before trimming, because depth() reads it. Clearing FEN with
  // three bytes queued drops the two newest.
  ctl0_ = v;
  while (tx_fifo_.size() > depth()) tx_fifo_.pop_back();
  while (rx_fifo_.size() > depth()) rx_fifo_.pop_back();
}

bool Uart::mode_supported(uint32_t ctl0, uint32_t lcrh) {
  const char* why = nullptr;
  if (field(ctl0, 8, 3) != 0 || (ctl0 & kMenc))
    why = "only the plain UART mode is modelled (CTL0.MODE = 0, no Manchester)";
  else if (ctl0 & kLbe)
    why = "loop-back (CTL0.LBE) is not modelled";
  else if (ctl0 & (kRtsen | kCtsen))
    why = "hardware flow control (CTL0.RTSEN, CTSEN) is not modelled";
  else if (ctl0 & kMsbFirst)
    why = "MSB-first frames (CTL0.MSBFIRST) are not modelled";
  else if (field(ctl0, 15, 2) == 3)
    why = "CTL0.HSE = 3 is reserved";
  else if (lcrh & (kBrk | kSps))
    why = "sending a break (LCRH.BRK) and stick parity (LCRH.SPS) are not modelled";
  if (why) unsupported(kCtl0, why);
  return why == nullptr;
}

// A write into a full FIFO is lost.
void Uart::push_tx(uint8_t byte) {
  if (tx_fifo_.size() < depth()) tx_fifo_.push_back(byte);
}

// The shifter takes the next entry as soon as the previous frame has ended.
void Uart::start_next_frame() {
  if (transmitter_.busy() || tx_fifo_.empty()) return;
  // Without settings the byte stays queued, and a later register write or power change tries
  // again.
  std::optional<SerialSettings> s = tx_settings();
  if (!s) return;
  uint8_t byte = tx_fifo_.front();
  tx_fifo_.pop_front();
  // Equality makes this a crossing: with threshold 2, going from 3 entries to 2 raises TXINT, and
  // going from 2 to 1 does not. With FEN = 0 the threshold is 0, so a byte written to an idle,
  // enabled UART raises it at once, as it moves straight to the shifter.
  if (tx_fifo_.size() == tx_threshold()) cpu_int_.raise(kTxint);
  transmitter_.send(byte & ((1u << s->format.data_bits) - 1), *s);
}

void Uart::frame_sent() {
  start_next_frame();
  // EOT needs an idle wire and an empty FIFO: a byte held back by a cleared TXE keeps it from
  // being raised.
  if (!transmitter_.busy() && tx_fifo_.empty()) cpu_int_.raise(kEot);
}

uint32_t Uart::pop_rx() {
  if (rx_fifo_.empty()) return 0;
  uint32_t entry = rx_fifo_.front();
  rx_fifo_.pop_front();
  return entry;
}

// A frame that completes with the FIFO full is lost and flags an overrun.
void Uart::frame_received(const ReceivedFrame& frame, Picos frame_end) {
  uint32_t errors = (frame.framing_error ? kFrmerr : 0) | (frame.parity_error ? kParerr : 0) |
                    (frame.break_error ? kBrkerr : 0);
  if (rx_fifo_.size() >= depth()) {
    cpu_int_.raise(kOvrerr | errors);
  } else {
    // The error flags travel with their own byte: 0x41 with a parity error is stored as 0x241.
    rx_fifo_.push_back(uint16_t(frame.data | (frame.framing_error ? kRxFrameError : 0) |
                                (frame.parity_error ? kRxParityError : 0) | (frame.break_error ? kRxBreakError : 0)));
    cpu_int_.raise(errors | (rx_fifo_.size() == rx_threshold() ? kRxint : 0));
  }
  unsigned timeout_bits = field(ifls_, 8, 4);
  std::optional<SerialSettings> s = rx_settings();
  if (timeout_bits == 0 || !s) return;
  // Counted from the end of the last stop bit, which is later than now, since the frame is decoded
  // in the middle of its first stop bit.
  timeout_.schedule_at(s->timing.after_bits(frame_end, timeout_bits), [this] {
    // Software may have drained the FIFO since the frame arrived, and then there is nothing to
    // report.
    if (!rx_fifo_.empty()) cpu_int_.raise(kRtout);
  });
}

}  // namespace vb
