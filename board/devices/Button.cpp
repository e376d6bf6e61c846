/*
 * Turns presses and releases into timed contact changes on one pin. Each goes through transition,
 * which may add bounce, then set_contact_at, which applies it at once or queues it on the machine.
 */
#include "devices/Button.h"

#include <algorithm>

namespace vb {

Button::Button(Machine& machine, Pads& pads, Pin pin, bool pressed_high, std::string name)
    : machine_(machine), pads_(pads), pin_(pin), pressed_high_(pressed_high), name_(std::move(name)) {}

Button::~Button() {
  // Queued callbacks capture this, so they must not outlive the button.
  for (Machine::EventId id : scheduled_) machine_.cancel(id);
}

void Button::set_bounce(const Bounce& bounce) {
  bounce_ = bounce;
  random_ = SplitMix64(bounce.seed);
}

// The contact reaches its new state at `at`; with bounce it then opens and
// closes again (or the reverse) 1..max_chatters times before `at + window`.
void Button::transition(Picos at, bool pressed) {
  set_contact_at(at, pressed);
  // A window below 2 leaves no instant strictly inside it.
  if (!bounce_.enabled || bounce_.window < 2) return;
  unsigned chatters = 1 + unsigned(random_.below(std::max(1u, bounce_.max_chatters)));
  std::vector<Picos> offsets(2 * chatters);
  for (Picos& offset : offsets) offset = 1 + random_.below(bounce_.window - 1);
  std::sort(offsets.begin(), offsets.end());
  // The offset count is even, so the last change restores the requested state: a press with four
  // offsets goes open, closed, open, closed.
  for (size_t i = 0; i < offsets.size(); ++i) set_contact_at(at + offsets[i], i % 2 == 0 ? !pressed : pressed);
}

void Button::set_contact_at(Picos at, bool closed) {
  if (at <= machine_.now()) return set_contact(closed);
  scheduled_.push_back(machine_.schedule_at(at, [this, closed] { set_contact(closed); }));
}

void Button::set_contact(bool closed) {
  closed_ = closed;
  pads_.drive_external(pin_, closed ? std::optional<bool>(pressed_high_) : std::nullopt);
}

}  // namespace vb
