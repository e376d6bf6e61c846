// Pending, active, enabled and priority state of every exception (the NVIC and
// the SCB's share of it). Levels: Reset -3, NMI -2, HardFault -1, configurable
// 0..3 (the two implemented priority bits); kThreadLevel means "nothing active".
#pragma once

#include <cstdint>

namespace vb {

namespace exc {
constexpr unsigned kReset = 1, kNmi = 2, kHardFault = 3, kSvcall = 11, kPendSV = 14, kSysTick = 15;
constexpr unsigned kFirstIrq = 16, kIrqCount = 32, kCount = kFirstIrq + kIrqCount;
}  // namespace exc

class ExceptionState {
 public:
  static constexpr int kThreadLevel = 4;

  struct Choice {
    unsigned number = 0;  // 0: none
    int level = kThreadLevel;
  };

  ExceptionState() { reset(); }
  // Reset values; interrupt lines are wires from the peripherals and are kept.
  void reset();

  static bool exists(unsigned n);
  // Marks n pending; true if it was not pending before.
  bool set_pending(unsigned n);
  void clear_pending(unsigned n) { pending_ &= ~bit(n); }
  bool pending(unsigned n) const { return pending_ & bit(n); }
  void activate(unsigned n) { active_ |= bit(n); pending_ &= ~bit(n); }
  void deactivate(unsigned n);
  bool active(unsigned n) const { return active_ & bit(n); }
  unsigned active_count() const { return __builtin_popcountll(active_); }

  int level(unsigned n) const { return levels_[n]; }
  // Lowest level among the active exceptions (kThreadLevel if none).
  int active_level() const;
  // Highest-priority pending exception that is enabled; ties go to the lower number.
  Choice highest_pending() const;
  bool irq_pending() const { return pending_ >> exc::kFirstIrq; }

  // NVIC
  uint32_t enabled_irqs() const { return enabled_; }
  void enable_irqs(uint32_t mask) { enabled_ |= mask; }
  void disable_irqs(uint32_t mask) { enabled_ &= ~mask; }
  uint32_t pending_irqs() const { return uint32_t(pending_ >> exc::kFirstIrq); }
  // ICPR: a line that is still high keeps its interrupt pending.
  void clear_pending_irqs(uint32_t mask) { pending_ &= ~(uint64_t(mask & ~lines_) << exc::kFirstIrq); }
  uint32_t irq_priority_word(unsigned index) const;
  void set_irq_priority_word(unsigned index, uint32_t value);
  // Level-sensitive line into the NVIC; true if the line pended its interrupt.
  bool set_line(unsigned irq, bool high);
  bool line(unsigned irq) const { return lines_ & (1u << irq); }

  // SCB: SHPR2 holds SVCall, SHPR3 holds PendSV and SysTick.
  uint32_t shpr2() const { return uint32_t(svcall_byte_) << 24; }
  uint32_t shpr3() const { return uint32_t(pendsv_byte_) << 16 | uint32_t(systick_byte_) << 24; }
  void set_shpr2(uint32_t value);
  void set_shpr3(uint32_t value);

 private:
  static uint64_t bit(unsigned n) { return uint64_t(1) << n; }
  static int level_of(uint8_t byte) { return byte >> 6; }
  void refresh_system_levels();

  uint64_t pending_ = 0, active_ = 0;
  uint32_t enabled_ = 0, lines_ = 0;
  uint8_t irq_bytes_[exc::kIrqCount] = {};
  uint8_t svcall_byte_ = 0, pendsv_byte_ = 0, systick_byte_ = 0;
  int8_t levels_[exc::kCount] = {};
};

}  // namespace vb
