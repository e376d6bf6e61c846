// The handles a semihosting program may hold: the console streams and the
// read-only features file. Host files are never opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>

namespace vb {

enum class HandleKind { ConsoleIn, ConsoleOut, ConsoleErr, Features };

struct OpenHandle {
  HandleKind kind;
  uint32_t position = 0;  // features file only
};

class SemihostingFiles {
 public:
  // At most this many handles are open at once, as newlib's FOPEN_MAX; an
  // open past it fails, and a close frees its place.
  static constexpr size_t kMaxOpen = 20;

  // The features file: magic "SHFB", then byte 0 with SH_EXT_EXIT_EXTENDED (bit 0)
  // and SH_EXT_STDOUT_STDERR (bit 1).
  static std::span<const uint8_t> features();

  // SYS_OPEN: mode 0-3 read, 4-7 write, 8-11 append. Returns a handle or -1.
  int32_t open(std::string_view name, uint32_t mode);
  bool close(uint32_t handle);
  OpenHandle* find(uint32_t handle);

 private:
  uint32_t unused_handle();

  std::map<uint32_t, OpenHandle> open_;
  // Handles count up from 1 and start again only after 2^31 - 1 opens, so a
  // handle kept past its close does not reach a newer file in practice.
  uint32_t next_handle_ = 1;
};

}  // namespace vb
