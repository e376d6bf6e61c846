// Keeps a PNG file of the LCD up to date while the board runs: every period
// of simulated time the picture is rewritten if the screen changed since the
// last one, and write_now() writes it on demand (at the end of a run).
#pragma once

#include <string>

#include "chip/ScheduledEvent.h"
#include "devices/St7735.h"

namespace vb {

class PngSnapshots {
 public:
  PngSnapshots(Machine& machine, const St7735& panel, std::string path, Picos period);
  bool write_now(std::string* error = nullptr);

 private:
  void tick();

  Machine& machine_;
  const St7735& panel_;
  std::string path_;
  Picos period_;
  ScheduledEvent event_;
  uint64_t written_changes_ = UINT64_MAX;
};

}  // namespace vb
