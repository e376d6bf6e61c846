// A logic analyser in memory: records every level change of chosen pins with
// its simulated time, for tests and the board's API.
#pragma once

#include <vector>

#include "chip/Pads.h"

namespace vb {

struct PinChange {
  Picos time;
  Pin pin;
  PinLevel level;
  bool operator==(const PinChange&) const = default;
};

class PinRecorder {
 public:
  PinRecorder(Pads& pads, std::vector<Pin> pins);
  ~PinRecorder() { pads_.remove_listener(listener_); }
  PinRecorder(const PinRecorder&) = delete;
  PinRecorder& operator=(const PinRecorder&) = delete;

  const std::vector<PinChange>& changes() const { return changes_; }
  std::vector<PinChange> changes_of(Pin pin) const;
  void clear() { changes_.clear(); }

 private:
  Pads& pads_;
  std::vector<Pin> pins_;
  std::vector<PinChange> changes_;
  int listener_;
};

}  // namespace vb
