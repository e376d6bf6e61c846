#include "devices/LcdWiring.h"

namespace vb {

LcdWiring::LcdWiring(Machine& machine, Pads& pads, Spi& spi) : pads_(pads), spi_(spi), panel_(machine) {
  // The module's CS is wired to CS0 only; CS1 to CS3 have no pin here.
  spi_.on_chip_select([this](unsigned line, bool asserted) {
    if (line != 0) return;
    pads_.drive_external(kChipSelect, routed_to_spi(kChipSelect) ? std::optional<bool>(!asserted) : std::nullopt);
  });
  spi_.on_frame([this](const SpiFrame& frame) { deliver(frame); });
  // A floating RESX counts as released.
  reset_listener_ = pads_.add_listener([this](Pin pin, PinLevel level, Picos) {
    if (pin == kReset) panel_.set_reset_pin(level != PinLevel::Low);
  });
}

// The module's serial interface reads 8-bit bytes, MSB first, on the rising
// edge of SCLK (modes 0 and 3), while its CS is low.
void LcdWiring::deliver(const SpiFrame& frame) {
  if (!routed_to_spi(kSclk) || !routed_to_spi(kPico) || pads_.level(kChipSelect) != PinLevel::Low) return;
  if (frame.bits != 8 || frame.clock_idle_high != frame.capture_second_edge) return;
  panel_.receive(uint8_t(frame.value), pads_.level(kDataCommand) == PinLevel::High);
}

}  // namespace vb
