// Pins of the two GPIO ports and the pad levels the board sees on them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vb {

enum class Port : uint8_t { A = 0, B = 1 };
constexpr unsigned kPortCount = 2;

struct Pin {
  Port port;
  uint8_t bit;  // 0..31
  constexpr bool operator==(const Pin&) const = default;
  constexpr unsigned index() const { return unsigned(port) * 32 + bit; }  // 0..63
};

constexpr Pin PA(unsigned n) { return {Port::A, uint8_t(n)}; }
constexpr Pin PB(unsigned n) { return {Port::B, uint8_t(n)}; }

// What a pad shows: driven or pulled low/high, or nothing holds it.
enum class PinLevel : uint8_t { Low, High, Floating };

std::string pin_name(Pin pin);                        // "PA0", "PB22"
std::optional<Pin> parse_pin(std::string_view name);  // inverse of pin_name

// IOMUX numbering: PINCMn (1..60) of a pin, 0 for a pin without a pad on this
// package (PB28..PB31), and the pin behind PINCMn.
constexpr unsigned kPincmCount = 60;
unsigned pincm_of(Pin pin);
std::optional<Pin> pin_of_pincm(unsigned n);

// The pins the board traces: the LEDs, the two switches and the profiling pins.
inline constexpr std::array<Pin, 12> kTracedPins = {PA(0), PA(8),  PA(9),  PA(16), PA(18), PB(1),
                                                    PB(4), PB(20), PB(21), PB(22), PB(26), PB(27)};

}  // namespace vb
