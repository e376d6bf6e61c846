/*
 * Keeps the exception state as bits of 64-bit masks indexed by exception number, with a cached
 * priority level beside them. Priority register writes store the bytes and recompute the levels,
 * which active_level() and highest_pending() then scan; a lower level is more urgent. The core
 * compares those two results to decide on preemption, activates the winner and deactivates it on
 * return. Interrupt lines are remembered apart from the pending bits, so a line still high can
 * pend its interrupt again.
 */
#include "core/ExceptionState.h"

namespace vb {

namespace {
constexpr uint8_t kImplementedBits = 0xC0;  // two priority bits per byte
// Exceptions that are never masked by an enable bit: NMI, HardFault, SVCall, PendSV, SysTick.
constexpr uint64_t kSystemMask = (1ull << exc::kNmi) | (1ull << exc::kHardFault) |
                                 (1ull << exc::kSvcall) | (1ull << exc::kPendSV) |
                                 (1ull << exc::kSysTick);
}  // namespace

void ExceptionState::reset() {
  // A line that is high through the reset pends its interrupt at once, but with enabled_ cleared
  // it is not taken yet.
  pending_ = uint64_t(lines_) << exc::kFirstIrq;
  active_ = 0;
  enabled_ = 0;
  for (auto& b : irq_bytes_) b = 0;
  for (auto& l : levels_) l = 0;
  svcall_byte_ = pendsv_byte_ = systick_byte_ = 0;
  levels_[exc::kReset] = -3;
  levels_[exc::kNmi] = -2;
  levels_[exc::kHardFault] = -1;
  refresh_system_levels();
}

bool ExceptionState::exists(unsigned n) {
  return n < exc::kCount && ((kSystemMask >> n) & 1 || n >= exc::kFirstIrq);
}

bool ExceptionState::set_pending(unsigned n) {
  // False covers a number with no exception behind it as well as one already pending.
  if (!exists(n)) return false;
  bool was = pending_ & bit(n);
  pending_ |= bit(n);
  return !was;
}

void ExceptionState::deactivate(unsigned n) {
  active_ &= ~bit(n);
  // A level-sensitive line still high when its handler returns pends it again.
  if (n >= exc::kFirstIrq && line(n - exc::kFirstIrq)) pending_ |= bit(n);
}

int ExceptionState::active_level() const {
  int best = kThreadLevel;
  for (uint64_t m = active_; m; m &= m - 1) {
    int l = levels_[__builtin_ctzll(m)];
    if (l < best) best = l;
  }
  return best;
}

ExceptionState::Choice ExceptionState::highest_pending() const {
  Choice best;
  uint64_t candidates = pending_ & (kSystemMask | uint64_t(enabled_) << exc::kFirstIrq);
  for (uint64_t m = candidates; m; m &= m - 1) {
    unsigned n = __builtin_ctzll(m);
    // The scan runs from the lowest number up and the strict comparison keeps the first of equals.
    if (levels_[n] < best.level) best = {n, levels_[n]};
  }
  return best;
}

uint32_t ExceptionState::irq_priority_word(unsigned index) const {
  uint32_t word = 0;
  for (unsigned i = 0; i < 4; ++i) word |= uint32_t(irq_bytes_[index * 4 + i]) << (8 * i);
  return word;
}

void ExceptionState::set_irq_priority_word(unsigned index, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    unsigned irq = index * 4 + i;
    // Only the top two bits survive: 0xFF is stored as 0xC0 and gives level 3.
    irq_bytes_[irq] = uint8_t(value >> (8 * i)) & kImplementedBits;
    levels_[exc::kFirstIrq + irq] = int8_t(level_of(irq_bytes_[irq]));
  }
}

bool ExceptionState::set_line(unsigned irq, bool high) {
  uint32_t mask = 1u << irq;
  bool rising = high && !(lines_ & mask);
  lines_ = high ? lines_ | mask : lines_ & ~mask;
  // A rising edge always pends; a line held high while its handler runs pends
  // again only when the handler returns (see deactivate).
  unsigned n = exc::kFirstIrq + irq;
  // A falling line leaves the pending bit set, so a short pulse is not lost.
  if (!high || (!rising && active(n))) return false;
  return set_pending(n);
}

void ExceptionState::set_shpr2(uint32_t value) {
  svcall_byte_ = uint8_t(value >> 24) & kImplementedBits;
  refresh_system_levels();
}

void ExceptionState::set_shpr3(uint32_t value) {
  pendsv_byte_ = uint8_t(value >> 16) & kImplementedBits;
  systick_byte_ = uint8_t(value >> 24) & kImplementedBits;
  refresh_system_levels();
}

void ExceptionState::refresh_system_levels() {
  levels_[exc::kSvcall] = int8_t(level_of(svcall_byte_));
  levels_[exc::kPendSV] = int8_t(level_of(pendsv_byte_));
  levels_[exc::kSysTick] = int8_t(level_of(systick_byte_));
}

}  // namespace vb
