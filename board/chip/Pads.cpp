/*
 * Works out the level of each pin from its setting, the GPIO driver and the external driver. The
 * three entry points store their new input first and then call update, which resolves the affected
 * pins, tells listeners about changed levels and rebuilds the port's input word.
 */
#include "chip/Pads.h"

#include <algorithm>
#include <bit>

namespace vb {

PadConfig PadConfig::decode(uint32_t pincm) {
  PadConfig c;
  c.function = pincm & 0x3F;
  c.connected = pincm & (1u << 7);
  c.pull_down = pincm & (1u << 16);
  c.pull_up = pincm & (1u << 17);
  c.input_enabled = pincm & (1u << 18);
  c.hiz1 = pincm & (1u << 25);
  c.invert = pincm & (1u << 26);
  return c;
}

void Pads::configure(Pin pin, PadConfig config) {
  config_[pin.index()] = config;
  update(pin.port, 1u << pin.bit);
}

void Pads::set_gpio_outputs(Port port, uint32_t enable, uint32_t value) {
  unsigned p = unsigned(port);
  // A value bit counts only where the pin was or becomes enabled: with enable 1 throughout, a
  // value going from 0 to 3 marks just bit 0.
  uint32_t changed = (gpio_enable_[p] ^ enable) | ((gpio_value_[p] ^ value) & (enable | gpio_enable_[p]));
  gpio_enable_[p] = enable;
  gpio_value_[p] = value;
  if (changed) update(port, changed);
}

void Pads::drive_external(Pin pin, std::optional<bool> level) {
  external_[pin.index()] = level;
  update(pin.port, 1u << pin.bit);
}

PinLevel Pads::resolve(Pin pin) const {
  const PadConfig& c = config_[pin.index()];
  unsigned p = unsigned(pin.port);
  bool gpio_drives = c.connected && c.function == 1 && (gpio_enable_[p] >> pin.bit & 1);
  if (gpio_drives) {
    bool high = bool(gpio_value_[p] >> pin.bit & 1) != c.invert;
    // An open-drain high falls through, so an external driver or a pull decides the level.
    if (!(high && c.hiz1)) return high ? PinLevel::High : PinLevel::Low;
  }
  if (const auto& ext = external_[pin.index()]) return *ext ? PinLevel::High : PinLevel::Low;
  if (c.pull_up) return PinLevel::High;
  if (c.pull_down) return PinLevel::Low;
  return PinLevel::Floating;
}

void Pads::update(Port port, uint32_t bits) {
  unsigned p = unsigned(port);
  uint32_t din = din_[p];
  for (uint32_t rest = bits; rest; rest &= rest - 1) {
    Pin pin{port, uint8_t(std::countr_zero(rest))};
    PinLevel level = resolve(pin);
    const PadConfig& c = config_[pin.index()];
    // INV applies here and in resolve, so a GPIO pin driving 1 with INV set is Low yet reads back
    // 1.
    bool in = c.input_enabled && ((level == PinLevel::High) != c.invert);
    din = (din & ~(1u << pin.bit)) | (uint32_t(in) << pin.bit);
    if (level == level_[pin.index()]) continue;
    level_[pin.index()] = level;
    listeners_.notify(pin, level, machine_.now());
  }
  uint32_t before = din_[p];
  // The word is stored before the handler runs, and the handler is called once for all the bits
  // together.
  din_[p] = din;
  if (din != before && input_handler_[p]) input_handler_[p](before, din);
}

}  // namespace vb
