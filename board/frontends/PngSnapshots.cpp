/*
 * Polls the panel's change counter from an event that reschedules itself, and writes the picture
 * only when the counter differs from the one noted at the last write, so an unchanged screen costs
 * no file access.
 */
#include "frontends/PngSnapshots.h"

#include "frontends/Png.h"

namespace vb {

PngSnapshots::PngSnapshots(Machine& machine, const St7735& panel, std::string path, Picos period)
    : machine_(machine), panel_(panel), path_(std::move(path)), period_(period), event_(machine) {
  event_.schedule_at(machine_.now() + period_, [this] { tick(); });
}

bool PngSnapshots::write_now(std::string* error) {
  written_changes_ = panel_.changes();
  return write_png(path_, {St7735::kWidth, St7735::kHeight, panel_.picture()}, error);
}

void PngSnapshots::tick() {
  if (panel_.changes() != written_changes_) write_now();
  event_.schedule_at(machine_.now() + period_, [this] { tick(); });
}

}  // namespace vb
