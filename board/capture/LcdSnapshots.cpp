/*
 * A self-rearming event compares the panel's change count with the count at the last write and
 * calls the stored writer when they differ. Manual writes update the same count, so the next tick
 * skips a screen that has not changed since. The writers made here capture their path and report
 * failure through the returned bool and *error.
 */
#include "capture/LcdSnapshots.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "capture/Png.h"

namespace vb {

LcdSnapshots::LcdSnapshots(Machine& machine, const St7735& panel, Picos period, Writer write)
    : machine_(machine), panel_(panel), period_(period), write_(std::move(write)), event_(machine) {
  event_.schedule_at(machine_.now() + period_, [this] { tick(); });
}

bool LcdSnapshots::write_now(std::string* error) {
  // Recorded before the write, so a failed attempt is not repeated by tick() until the panel
  // changes again.
  written_changes_ = panel_.changes();
  return write_(panel_, error);
}

void LcdSnapshots::tick() {
  std::string error;
  // The count starts at UINT64_MAX, so the first tick writes even an untouched screen.
  if (panel_.changes() != written_changes_ && !write_now(&error) && on_failure_) on_failure_(error);
  event_.schedule_at(machine_.now() + period_, [this] { tick(); });
}

bool replaceable_path(const std::string& path, std::string* error) {
  struct stat status;
  // A path that stat cannot look up passes too, which covers a file not created yet.
  if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return true;
  if (error) *error = path + " is not a regular file (it is replaced whole at every update)";
  return false;
}

LcdSnapshots::Writer png_writer(std::string path) {
  return [path = std::move(path)](const St7735& panel, std::string* error) {
    return write_png(path, {St7735::kWidth, St7735::kHeight, panel.picture()}, error);
  };
}

LcdSnapshots::Writer text_writer(std::string path, ScreenText reader) {
  return [path = std::move(path), reader = std::move(reader)](const St7735& panel, std::string* error) {
    const std::string partial = path + ".part";
    {
      std::ofstream out(partial, std::ios::trunc);
      out << reader.text(panel) << '\n';
      // Flushing exposes buffered write errors before the rename can replace the previous good
      // file.
      if (!out.flush()) {
        if (error) *error = "cannot write " + partial;
        return false;
      }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
      if (error) *error = "cannot replace " + path;
      return false;
    }
    return true;
  };
}

}  // namespace vb
