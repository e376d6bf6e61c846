/*
 * Latches a block's interrupt causes and reduces them, with the mask, to one level. Raises, clears
 * and register writes that change state end in update_line, which calls the handler only when the
 * level changes.
 */
#include "chip/CpuInt.h"

#include <bit>

namespace vb {

std::optional<uint32_t> CpuInt::peek(uint32_t offset) const {
  switch (offset) {
    // The lowest bit wins and is numbered from 1: bits 8 and 10 pending read as 9.
    case kIidx: return mis() ? uint32_t(std::countr_zero(mis())) + 1 : 0u;
    case kImask: return imask_;
    case kRis: return ris_;
    case kMis: return mis();
    case kIset:
    case kIclr: return 0u;  // write-only
    default: return std::nullopt;
  }
}

std::optional<uint32_t> CpuInt::read(uint32_t offset) {
  std::optional<uint32_t> value = peek(offset);
  // Reading IIDX acknowledges just the cause it returns.
  if (offset == kIidx && value && *value) software_clear(1u << (*value - 1));
  return value;
}

bool CpuInt::write(uint32_t offset, uint32_t value) {
  value &= implemented_;
  switch (offset) {
    case kImask: imask_ = value; break;
    case kIset: ris_ |= value; break;
    case kIclr: software_clear(value); return true;
    case kIidx:
    case kRis:
    case kMis: return true;  // read-only
    default: return false;
  }
  update_line();
  return true;
}

void CpuInt::raise(uint32_t causes) {
  ris_ |= causes & implemented_;
  update_line();
}

void CpuInt::clear(uint32_t causes) {
  ris_ &= ~causes;
  update_line();
}

void CpuInt::software_clear(uint32_t causes) {
  // Taken before clearing, so the callback hears only of causes that were set.
  uint32_t cleared = ris_ & causes;
  clear(causes);
  if (cleared && cleared_fn_) cleared_fn_(cleared);
}

void CpuInt::reset() {
  imask_ = ris_ = 0;
  update_line();
}

void CpuInt::update_line() {
  bool level = mis() != 0;
  if (level == line_) return;
  // Stored before the handler runs, so that a nested update compares against the new level.
  line_ = level;
  if (line_fn_) line_fn_(level);
}

}  // namespace vb
