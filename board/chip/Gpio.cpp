/*
 * Turns register accesses to one port into pad drive, and pad input changes into interrupt causes.
 * The plain, set, clear and toggle writes all reduce to a complete latch and enable pair, which
 * set_outputs stores and passes to the pads. The pads call inputs_changed with the old and new
 * input words, possibly within that same write, and matching edges are raised in cpu_int_.
 */
#include "chip/Gpio.h"

#include <bit>

namespace vb {

Gpio::Gpio(Machine& machine, Port port, Pads& pads)
    : ChipPeripheral(machine, port == Port::A ? kBaseA : kBaseB, port == Port::A ? "GPIOA" : "GPIOB"),
      port_(port),
      pads_(pads) {
  pads_.set_input_handler(port, [this](uint32_t before, uint32_t after) { inputs_changed(before, after); });
  power_on_reset();
}

void Gpio::reset_block() {
  // The polarities go to zero before the outputs do, so an input change caused by releasing the
  // pins matches no edge and cannot set a cause again after the interrupt reset.
  polarity15_0_ = polarity31_16_ = 0;
  cpu_int_.reset();
  set_outputs(0, 0);
}

std::optional<uint32_t> Gpio::block_peek(uint32_t offset) {
  switch (offset) {
    case kDout: return dout_;
    case kDoe: return doe_;
    case kDin: return pads_.inputs(port_);
    case kPolarity15_0: return polarity15_0_;
    case kPolarity31_16: return polarity31_16_;
    case kDoutSet:
    case kDoutClr:
    case kDoutTgl:
    case kDoeSet:
    case kDoeClr: return 0u;  // write-only
    default: return cpu_int_.peek(offset);
  }
}

std::optional<uint32_t> Gpio::block_read(uint32_t offset) {
  // Reading IIDX clears the cause it reports, so interrupt offsets must not take the peek path
  // below.
  if (CpuInt::owns(offset)) return cpu_int_.read(offset);
  return block_peek(offset);
}

bool Gpio::block_write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case kDout: set_outputs(v, doe_); return true;
    case kDoutSet: set_outputs(dout_ | v, doe_); return true;
    case kDoutClr: set_outputs(dout_ & ~v, doe_); return true;
    case kDoutTgl: set_outputs(dout_ ^ v, doe_); return true;
    case kDoe: set_outputs(dout_, v); return true;
    case kDoeSet: set_outputs(dout_, doe_ | v); return true;
    case kDoeClr: set_outputs(dout_, doe_ & ~v); return true;
    case kDin: return true;  // read-only
    case kPolarity15_0: polarity15_0_ = v; return true;
    case kPolarity31_16: polarity31_16_ = v; return true;
    default: return cpu_int_.write(offset, v);
  }
}

void Gpio::set_outputs(uint32_t dout, uint32_t doe) {
  dout_ = dout;
  doe_ = doe;
  pads_.set_gpio_outputs(port_, doe_, dout_);
}

unsigned Gpio::polarity(unsigned bit) const {
  // Two bits per pin: bit 17 lies in the upper register, shifted right by 2 * (17 % 16) = 2.
  uint32_t reg = bit < 16 ? polarity15_0_ : polarity31_16_;
  return (reg >> (2 * (bit % 16))) & 3;
}

// An unpowered port detects nothing.
void Gpio::inputs_changed(uint32_t before, uint32_t after) {
  if (!powered()) return;
  uint32_t edges = 0;
  for (uint32_t changed = before ^ after; changed; changed &= changed - 1) {
    unsigned bit = unsigned(std::countr_zero(changed));
    bool rising = after >> bit & 1;
    if (polarity(bit) & (rising ? 1u : 2u)) edges |= 1u << bit;
  }
  if (edges) cpu_int_.raise(edges);
}

}  // namespace vb
