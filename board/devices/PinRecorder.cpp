/*
 * Narrows the stream of level changes from Pads to the chosen pins and keeps them in one list in
 * arrival order, from which a single pin's changes are copied out on request.
 */
#include "devices/PinRecorder.h"

#include <algorithm>

namespace vb {

PinRecorder::PinRecorder(Pads& pads, std::vector<Pin> pins) : pads_(pads), pins_(std::move(pins)) {
  listener_ = pads_.add_listener([this](Pin pin, PinLevel level, Picos time) {
    if (std::find(pins_.begin(), pins_.end(), pin) != pins_.end()) changes_.push_back({time, pin, level});
  });
}

std::vector<PinChange> PinRecorder::changes_of(Pin pin) const {
  std::vector<PinChange> out;
  std::copy_if(changes_.begin(), changes_.end(), std::back_inserter(out),
               [pin](const PinChange& c) { return c.pin == pin; });
  return out;
}

}  // namespace vb
