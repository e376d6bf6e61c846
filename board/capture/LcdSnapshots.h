// Keeps a file made from the LCD up to date while the board runs: every
// period of simulated time the file is rewritten if the screen changed since
// it was last written, and write_now() writes it on demand (at the end of a
// run). The writers make a PNG picture or the screen's text.
#pragma once

#include <functional>
#include <string>

#include "capture/ScreenText.h"
#include "chip/ScheduledEvent.h"
#include "devices/St7735.h"

namespace vb {

class LcdSnapshots {
 public:
  using Writer = std::function<bool(const St7735& panel, std::string* error)>;

  LcdSnapshots(Machine& machine, const St7735& panel, Picos period, Writer write);
  bool write_now(std::string* error = nullptr);
  // Called with the reason when a periodic rewrite fails.
  void on_failure(std::function<void(const std::string& error)> failed) { on_failure_ = std::move(failed); }

 private:
  void tick();

  Machine& machine_;
  const St7735& panel_;
  Picos period_;
  Writer write_;
  ScheduledEvent event_;
  uint64_t written_changes_ = UINT64_MAX;
  std::function<void(const std::string&)> on_failure_;
};

// Both writers replace the file whole (a reader never sees half of it), so the
// path must name a regular file or nothing yet: never a device or a pipe.
bool replaceable_path(const std::string& path, std::string* error);

// The picture, as PNG.
LcdSnapshots::Writer png_writer(std::string path);
// The text `reader` reads, one line per row without trailing blanks; the file
// is replaced whole, so a reader never sees half of it.
LcdSnapshots::Writer text_writer(std::string path, ScreenText reader);

}  // namespace vb
