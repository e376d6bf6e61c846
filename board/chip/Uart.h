// UART0 and UART2: 4-entry transmit and receive FIFOs (1-byte holding
// registers with FEN = 0), the baud-rate divisor, the frame format of LCRH,
// and the interrupt causes RTOUT, FRMERR, PARERR, BRKERR, OVRERR, RXINT,
// TXINT and EOT. Frames are timed on the bit clock of CLKSEL / CLKDIV read
// when each character starts; nothing is ticked, each frame is two events.
//
// TXINT is raised when the transmit fill level falls to IFLS's threshold and
// RXINT when the receive fill level rises to it (crossings, not levels). The
// transmit line and the receive line are wires to whatever sits at the other
// end (a SerialPeer). Modes other than plain asynchronous UART (LIN, IrDA,
// Manchester, RS485, 9-bit, loop-back, flow control, MSB first, stick
// parity, break) stop the run when the UART is enabled with them.
#pragma once

#include <deque>

#include "chip/ChipPeripheral.h"
#include "chip/ClockTree.h"
#include "chip/CpuInt.h"
#include "chip/ScheduledEvent.h"
#include "chip/UartFrames.h"

namespace vb {

struct UartKind {
  uint32_t base;
  const char* name;
  uint32_t causes;  // implemented interrupt causes
};

// UART0 is the extended variant with the LIN causes (bits 7-9).
inline constexpr UartKind kUart0{0x40108000u, "UART0", 0x0003FFFFu};
inline constexpr UartKind kUart2{0x40102000u, "UART2", 0x0003FC7Fu};

class Uart : public ChipPeripheral {
 public:
  static constexpr uint32_t kSize = 0x2000u;
  static constexpr uint32_t kClkdiv = 0x1000, kClksel = 0x1008, kIntctl = 0x10E4, kCtl0 = 0x1100, kLcrh = 0x1104,
                            kStat = 0x1108, kIfls = 0x110C, kIbrd = 0x1110, kFbrd = 0x1114, kGfctl = 0x1118,
                            kTxdata = 0x1120, kRxdata = 0x1124;
  // Interrupt causes (bit numbers of IMASK, RIS, ...).
  static constexpr uint32_t kRtout = 1u << 0, kFrmerr = 1u << 1, kParerr = 1u << 2, kBrkerr = 1u << 3,
                            kOvrerr = 1u << 4, kRxint = 1u << 10, kTxint = 1u << 11, kEot = 1u << 12;
  // STAT bits.
  static constexpr uint32_t kBusy = 1u << 0, kRxfe = 1u << 2, kRxff = 1u << 3, kTxfe = 1u << 6, kTxff = 1u << 7;
  static constexpr unsigned kFifoDepth = 4;

  Uart(Machine& machine, ClockTree& clocks, const UartKind& kind);

  CpuInt& interrupts() { return cpu_int_; }
  // The wires: what the UART sends, and what arrives at its receive pin.
  SerialLine& tx_line() { return tx_line_; }
  SerialLine& rx_line() { return rx_line_; }
  uint32_t uart_clock_hz() const;  // CLKSEL's source divided by CLKDIV; 0 if none

 private:
  std::optional<uint32_t> block_peek(uint32_t offset) override;
  std::optional<uint32_t> block_read(uint32_t offset) override;
  bool block_write(uint32_t offset, uint32_t value) override;
  void reset_block() override;
  void power_changed() override;

  void write_ctl0(uint32_t value);
  bool mode_supported(uint32_t ctl0, uint32_t lcrh);
  uint32_t stat() const;
  unsigned depth() const;
  unsigned tx_threshold() const;
  unsigned rx_threshold() const;
  // The bit timing and frame format now, if the UART can move characters.
  std::optional<SerialSettings> settings() const;
  std::optional<SerialSettings> tx_settings() const;
  std::optional<SerialSettings> rx_settings() const;

  void push_tx(uint8_t byte);
  void start_next_frame();
  void frame_sent();
  uint32_t pop_rx();
  void frame_received(const ReceivedFrame& frame, Picos frame_end);

  ClockTree& clocks_;
  UartKind kind_;
  CpuInt cpu_int_;
  SerialLine tx_line_, rx_line_;
  FrameTransmitter transmitter_;
  FrameReceiver receiver_;
  ScheduledEvent timeout_;

  uint32_t clkdiv_ = 0, clksel_ = 0, intctl_ = 0, ctl0_ = 0, lcrh_ = 0, ifls_ = 0, ibrd_ = 0, fbrd_ = 0, gfctl_ = 0;
  std::deque<uint8_t> tx_fifo_;
  std::deque<uint16_t> rx_fifo_;  // data in bits 7:0, RXDATA's error bits above
};

}  // namespace vb
