#include "devices/LcdWiring.h"

namespace vb {

LcdWiring::LcdWiring(Machine& machine, Pads& pads, const Iomux& iomux, ClockTree& clocks)
    : pads_(pads), iomux_(iomux), spi_(machine, clocks), panel_(machine) {
  machine.map(Spi::kBase, Spi::kSize, spi_);
  spi_.interrupts().on_line_change([&machine](bool level) { machine.set_irq_line(kIrqSpi1, level); });
  spi_.on_chip_select([this](bool asserted) {
    pads_.drive_external(kChipSelect, routed_to_spi(kChipSelect) ? std::optional<bool>(!asserted) : std::nullopt);
  });
  spi_.on_frame([this](const SpiFrame& frame) { deliver(frame); });
  // A floating RESX counts as released.
  reset_listener_ = pads_.add_listener([this](Pin pin, PinLevel level, Picos) {
    if (pin == kReset) panel_.set_reset_pin(level != PinLevel::Low);
  });
}

bool LcdWiring::routed_to_spi(Pin pin) const {
  uint32_t pincm = iomux_.pincm(pincm_of(pin));
  return (pincm & 0x3F) == kSpiFunction && (pincm & 0x80);
}

// The module's serial interface reads 8-bit bytes, MSB first, on the rising
// edge of SCLK (modes 0 and 3), while its CS is low.
void LcdWiring::deliver(const SpiFrame& frame) {
  if (!routed_to_spi(kSclk) || !routed_to_spi(kPico) || pads_.level(kChipSelect) != PinLevel::Low) return;
  if (frame.bits != 8 || frame.clock_idle_high != frame.capture_second_edge) return;
  panel_.receive(uint8_t(frame.value), pads_.level(kDataCommand) == PinLevel::High);
}

}  // namespace vb
