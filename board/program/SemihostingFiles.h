// The handles a semihosting program may hold: the console streams and the
// read-only features file. Host files are never opened.
#pragma once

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
  // The features file: magic "SHFB", then byte 0 with SH_EXT_EXIT_EXTENDED (bit 0)
  // and SH_EXT_STDOUT_STDERR (bit 1).
  static std::span<const uint8_t> features();

  // SYS_OPEN: mode 0-3 read, 4-7 write, 8-11 append. Returns a handle or -1.
  int32_t open(std::string_view name, uint32_t mode);
  bool close(uint32_t handle);
  OpenHandle* find(uint32_t handle);

 private:
  std::map<uint32_t, OpenHandle> open_;
  uint32_t next_handle_ = 1;  // 0 is never a valid handle
};

}  // namespace vb
