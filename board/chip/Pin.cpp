/*
 * Converts between pins, their names and their PINCM numbers. One hand-written table gives the pin
 * for each number, and the reverse table is built from it at compile time, so the two directions
 * cannot disagree.
 */
#include "chip/Pin.h"

#include <charconv>

namespace vb {

namespace {

// PINCMn -> pin, n = index + 1, from the device's pin-function table. Every
// entry the firmware uses is also listed in the register reference (section 2.2).
constexpr std::array<Pin, kPincmCount> kPinOfPincm = {
    PA(0),  PA(1),  PA(28), PA(29), PA(30), PA(31), PA(2),  PA(3),  PA(4),  PA(5),   // 1-10
    PA(6),  PB(0),  PB(1),  PA(7),  PB(2),  PB(3),  PB(4),  PB(5),  PA(8),  PA(9),   // 11-20
    PA(10), PA(11), PB(6),  PB(7),  PB(8),  PB(9),  PB(10), PB(11), PB(12), PB(13),  // 21-30
    PB(14), PB(15), PB(16), PA(12), PA(13), PA(14), PA(15), PA(16), PA(17), PA(18),  // 31-40
    PA(19), PA(20), PB(17), PB(18), PB(19), PA(21), PA(22), PB(20), PB(21), PB(22),  // 41-50
    PB(23), PB(24), PA(23), PA(24), PA(25), PB(25), PB(26), PB(27), PA(26), PA(27),  // 51-60
};

constexpr std::array<uint8_t, 64> invert_table() {
  std::array<uint8_t, 64> out{};
  // PA28 is entry 2, so out[28] becomes 3; pins absent from the table keep 0, which means no pad.
  for (unsigned i = 0; i < kPincmCount; ++i) out[kPinOfPincm[i].index()] = uint8_t(i + 1);
  return out;
}
constexpr std::array<uint8_t, 64> kPincmOfPin = invert_table();

}  // namespace

std::string pin_name(Pin pin) { return std::string(pin.port == Port::A ? "PA" : "PB") + std::to_string(pin.bit); }

std::optional<Pin> parse_pin(std::string_view name) {
  if (name.size() < 3 || name[0] != 'P' || (name[1] != 'A' && name[1] != 'B')) return std::nullopt;
  unsigned bit = 0;
  auto [end, error] = std::from_chars(name.data() + 2, name.data() + name.size(), bit);
  // The digits must reach the end of the name, so "PA1x" and "PB32" are refused, while "PA07" is
  // accepted as PA7.
  if (error != std::errc() || end != name.data() + name.size() || bit > 31) return std::nullopt;
  return Pin{name[1] == 'A' ? Port::A : Port::B, uint8_t(bit)};
}

// Without the range check, a port A pin with bit 32 would share index 32 with PB0 and return its
// number, 12.
unsigned pincm_of(Pin pin) { return pin.bit < 32 ? kPincmOfPin[pin.index()] : 0; }

std::optional<Pin> pin_of_pincm(unsigned n) {
  if (n < 1 || n > kPincmCount) return std::nullopt;
  return kPinOfPincm[n - 1];
}

}  // namespace vb
