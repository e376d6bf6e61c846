// SPI1 in controller mode: 4-entry transmit and receive FIFOs, Motorola
// 3- and 4-wire frames of 4 to 16 bits, MSB or LSB first, the serial clock
// from CLKSEL / CLKDIV / CLKCTL.SCR (functional clock / (2 x (SCR + 1))).
// Nothing is ticked: each frame is two events, the capture edge of its last
// bit (where the connected device takes the frame) and its end (where the
// received frame lands in the RX FIFO and the next one starts).
//
// In 4-wire mode the chip select that CTL0.CSSEL picks (CS0 to CS3) is
// asserted from the start of a frame and released when no further frame
// follows it back to back; the others stay released. The device sends nothing back
// (POCI reads 0) unless loop-back is on. The frame's timing is read when it
// starts. Peripheral mode, TI and Microwire formats, packing, parity,
// command/data mode and repeat stop the run when the SPI is enabled with them.
// Interrupt causes modelled: RXFIFO_OVF, TXEMPTY and IDLE; unmasking another
// stops the run.
#pragma once

#include <functional>

#include "chip/ChipPeripheral.h"
#include "chip/ClockTree.h"
#include "chip/CpuInt.h"
#include "chip/ScheduledEvent.h"
#include "chip/SmallFifo.h"

namespace vb {

// One frame as a device on the bus sees it: the bits in the order they went
// out on PICO, first bit in the most significant position of `bits` wide.
struct SpiFrame {
  uint16_t value = 0;
  unsigned bits = 8;
  bool clock_idle_high = false;   // SPO
  bool capture_second_edge = false;  // SPH
  Picos bit_period = 0;
};

class Spi : public ChipPeripheral {
 public:
  static constexpr uint32_t kBase = 0x4046A000u, kSize = 0x2000u;
  static constexpr uint32_t kClkdiv = 0x1000, kClksel = 0x1004, kCtl0 = 0x1100, kCtl1 = 0x1104, kClkctl = 0x1108,
                            kIfls = 0x110C, kStat = 0x1110, kRxdata = 0x1130, kTxdata = 0x1140;
  static constexpr uint32_t kTfe = 1u << 0, kTnf = 1u << 1, kRfe = 1u << 2, kRnf = 1u << 3, kBusy = 1u << 4;
  static constexpr uint32_t kRxOverflow = 1u << 0, kTxEmpty = 1u << 5, kIdle = 1u << 6;
  static constexpr unsigned kFifoDepth = 4;

  Spi(Machine& machine, ClockTree& clocks);

  CpuInt& interrupts() { return cpu_int_; }
  // The device on the bus gets each frame at its last capture edge.
  void on_frame(std::function<void(const SpiFrame&)> fn) { frame_fn_ = std::move(fn); }
  // A chip select line (0 to 3) changes (true = asserted, pin low); only in 4-wire mode.
  void on_chip_select(std::function<void(unsigned line, bool asserted)> fn) { select_fn_ = std::move(fn); }
  bool chip_selected() const { return selected_; }
  uint32_t functional_clock_hz() const;  // 0: no clock selected
  Picos bit_period() const;              // 0: no clock

 private:
  std::optional<uint32_t> block_peek(uint32_t offset) override;
  std::optional<uint32_t> block_read(uint32_t offset) override;
  bool block_write(uint32_t offset, uint32_t value) override;
  bool block_steady(uint32_t offset) override;
  void reset_block() override;

  bool enabled() const { return ctl1_ & 1; }
  unsigned frame_bits() const { return (ctl0_ & 0x1F) + 1; }
  bool mode_supported();
  uint32_t stat() const;
  void try_start() { try_start_at(machine_.now()); }
  void try_start_at(Picos start);
  void capture();
  void finish();
  void select(bool asserted);

  ClockTree& clocks_;
  CpuInt cpu_int_;
  ScheduledEvent capture_event_, end_event_;
  std::function<void(const SpiFrame&)> frame_fn_;
  std::function<void(unsigned, bool)> select_fn_;

  uint32_t clkdiv_ = 0, clksel_ = 0, ctl0_ = 0, ctl1_ = 0, clkctl_ = 0, ifls_ = 0, txdata_ = 0;
  SmallFifo<uint16_t, kFifoDepth> tx_fifo_, rx_fifo_;
  bool shifting_ = false, selected_ = false;
  unsigned selected_line_ = 0;  // the CS line asserted while selected_
  SpiFrame current_;
  Picos frame_end_ = 0;
};

}  // namespace vb
