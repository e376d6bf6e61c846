// The pads of ports A and B: each pin's level follows from its IOMUX setting,
// the GPIO output driver and whatever the board drives onto it (a switch).
// Level changes go to listeners with their simulated time; changes of the
// input bits (DIN) go to the port's GPIO model for edge detection.
//
// Electrical choices: the chip's output driver wins over an external driver;
// an external driver wins over the pulls; with both pulls on, the pin reads high;
// a pin nothing holds floats, and a floating input reads 0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "chip/Pin.h"
#include "core/Listeners.h"
#include "core/Machine.h"

namespace vb {

// The PINCM fields that shape a pad.
struct PadConfig {
  uint8_t function = 0;        // PF: 0 unconnected, 1 GPIO, others a peripheral
  bool connected = false;      // PC
  bool pull_down = false;      // PIPD
  bool pull_up = false;        // PIPU
  bool input_enabled = false;  // INENA
  bool hiz1 = false;           // HIZ1: a high output tri-states (open drain)
  bool invert = false;         // INV
  static PadConfig decode(uint32_t pincm);
};

class Pads {
 public:
  using Listener = Listeners<Pin, PinLevel, Picos>::Listener;
  using InputHandler = std::function<void(uint32_t before, uint32_t after)>;

  explicit Pads(const Machine& machine) : machine_(machine) {}

  void configure(Pin pin, PadConfig config);
  void set_gpio_outputs(Port port, uint32_t enable, uint32_t value);
  // A device drives the pin (true = high) or lets go of it (nothing).
  void drive_external(Pin pin, std::optional<bool> level);

  PinLevel level(Pin pin) const { return level_[pin.index()]; }
  const PadConfig& config(Pin pin) const { return config_[pin.index()]; }
  // A peripheral's output reaches the pin only while PINCM selects its
  // function with the connection bit set; its input also needs INENA.
  bool routes_output(Pin pin, uint8_t function) const {
    const PadConfig& c = config(pin);
    return c.connected && c.function == function;
  }
  bool routes_input(Pin pin, uint8_t function) const { return routes_output(pin, function) && config(pin).input_enabled; }
  uint32_t inputs(Port port) const { return din_[unsigned(port)]; }  // DIN
  Picos now() const { return machine_.now(); }

  int add_listener(Listener fn) { return listeners_.add(std::move(fn)); }
  void remove_listener(int id) { listeners_.remove(id); }
  void set_input_handler(Port port, InputHandler fn) { input_handler_[unsigned(port)] = std::move(fn); }

 private:
  PinLevel resolve(Pin pin) const;
  void update(Port port, uint32_t bits);

  const Machine& machine_;
  std::array<PadConfig, 64> config_{};
  std::array<std::optional<bool>, 64> external_{};
  std::array<PinLevel, 64> level_ = filled(PinLevel::Floating);
  std::array<uint32_t, kPortCount> gpio_enable_{}, gpio_value_{}, din_{};
  std::array<InputHandler, kPortCount> input_handler_;
  Listeners<Pin, PinLevel, Picos> listeners_;

  static std::array<PinLevel, 64> filled(PinLevel level) {
    std::array<PinLevel, 64> out;
    out.fill(level);
    return out;
  }
};

}  // namespace vb
