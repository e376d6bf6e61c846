// The interrupt registers every peripheral repeats at +0x1020 (CPU_INT):
// IIDX, IMASK, RIS, MIS, ISET, ICLR. RIS flags are sticky events; the line to
// the NVIC is high while RIS & IMASK is not zero. Reading IIDX reports the
// lowest pending unmasked cause (bit + 1) and clears exactly that cause.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace vb {

class CpuInt {
 public:
  static constexpr uint32_t kIidx = 0x1020, kImask = 0x1028, kRis = 0x1030, kMis = 0x1038, kIset = 0x1040,
                            kIclr = 0x1048;

  // implemented: the cause bits this block has; others read 0 and ignore writes.
  explicit CpuInt(uint32_t implemented = 0xFFFFFFFFu) : implemented_(implemented) {}

  // Called when the line level changes.
  void on_line_change(std::function<void(bool)> fn) { line_fn_ = std::move(fn); }
  // Called with the RIS bits software has just cleared (ICLR or an IIDX read),
  // so that a model can arm the event that would set them again.
  void on_cleared(std::function<void(uint32_t)> fn) { cleared_fn_ = std::move(fn); }

  static bool owns(uint32_t offset) { return offset >= kIidx && offset <= kIclr; }
  std::optional<uint32_t> peek(uint32_t offset) const;
  std::optional<uint32_t> read(uint32_t offset);
  bool write(uint32_t offset, uint32_t value);

  void raise(uint32_t causes);  // hardware events
  void clear(uint32_t causes);  // hardware clears (e.g. reading a result)
  void reset();

  uint32_t ris() const { return ris_; }
  uint32_t imask() const { return imask_; }
  uint32_t mis() const { return ris_ & imask_; }
  bool line() const { return line_; }

 private:
  void software_clear(uint32_t causes);
  void update_line();

  uint32_t implemented_;
  uint32_t imask_ = 0, ris_ = 0;
  bool line_ = false;
  std::function<void(bool)> line_fn_;
  std::function<void(uint32_t)> cleared_fn_;
};

}  // namespace vb
