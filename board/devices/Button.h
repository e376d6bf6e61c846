// A push switch between a pin and a supply rail: pressed, it drives the pin to
// the rail (3.3 V for S1, ground for S2); released, it lets go and the pin's
// pull decides. Presses and releases can be scheduled at simulated times and
// can bounce: a few extra contact changes within a window, drawn from a seeded
// generator, before the contact settles.
#pragma once

#include <string>
#include <vector>

#include "chip/Pads.h"
#include "core/Machine.h"
#include "devices/Random.h"

namespace vb {

struct Bounce {
  bool enabled = false;
  uint64_t seed = 1;
  Picos window = 1'000'000'000;  // 1 ms: every extra change lies inside it
  unsigned max_chatters = 3;     // 1..max_chatters open/close pairs per transition
};

class Button {
 public:
  Button(Machine& machine, Pads& pads, Pin pin, bool pressed_high, std::string name);
  ~Button();
  Button(const Button&) = delete;
  Button& operator=(const Button&) = delete;

  void press() { transition(machine_.now(), true); }
  void release() { transition(machine_.now(), false); }
  void press_at(Picos at) { transition(at, true); }
  void release_at(Picos at) { transition(at, false); }
  void set_bounce(const Bounce& bounce);

  bool contact_closed() const { return closed_; }
  Pin pin() const { return pin_; }
  const std::string& name() const { return name_; }

 private:
  void transition(Picos at, bool pressed);
  void set_contact_at(Picos at, bool closed);
  void set_contact(bool closed);

  Machine& machine_;
  Pads& pads_;
  Pin pin_;
  bool pressed_high_;
  std::string name_;
  Bounce bounce_;
  SplitMix64 random_{1};
  bool closed_ = false;
  std::vector<Machine::EventId> scheduled_;
};

}  // namespace vb
