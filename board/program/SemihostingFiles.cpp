/*
 * Keeps the table of open semihosting handles. A name and mode select a handle kind, and the entry
 * is stored under a number that no open entry holds; later calls reach it by that number alone. A
 * caller of find() gets a pointer into the table, so it can change the entry in place until that
 * handle is closed.
 */
#include "program/SemihostingFiles.h"

#include <optional>

namespace vb {
namespace {

constexpr uint8_t kFeatureBytes[] = {'S', 'H', 'F', 'B', 0x03};

std::optional<HandleKind> kind_for(std::string_view name, uint32_t mode) {
  if (name == ":tt") {
    if (mode <= 3) return HandleKind::ConsoleIn;
    if (mode <= 7) return HandleKind::ConsoleOut;
    if (mode <= 11) return HandleKind::ConsoleErr;
  }
  if (name == ":semihosting-features" && mode <= 1) return HandleKind::Features;
  return std::nullopt;
}

}  // namespace

std::span<const uint8_t> SemihostingFiles::features() { return kFeatureBytes; }

int32_t SemihostingFiles::open(std::string_view name, uint32_t mode) {
  const std::optional<HandleKind> kind = kind_for(name, mode);
  if (!kind || open_.size() >= kMaxOpen) return -1;
  const uint32_t handle = unused_handle();
  open_.emplace(handle, OpenHandle{*kind});
  return static_cast<int32_t>(handle);
}

// Positive as an int32_t (newlib takes a negative handle for an error), never 0.
uint32_t SemihostingFiles::unused_handle() {
  const auto after = [](uint32_t handle) { return handle == INT32_MAX ? 1 : handle + 1; };
  uint32_t handle = next_handle_;
  while (open_.contains(handle)) handle = after(handle);
  // The search resumes after the number just given, not at the lowest free one: open gives 1,
  // close(1), and the next open gives 2.
  next_handle_ = after(handle);
  return handle;
}

bool SemihostingFiles::close(uint32_t handle) { return open_.erase(handle) == 1; }

OpenHandle* SemihostingFiles::find(uint32_t handle) {
  const auto found = open_.find(handle);
  return found == open_.end() ? nullptr : &found->second;
}

}  // namespace vb
