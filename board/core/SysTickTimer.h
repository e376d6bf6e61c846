// SysTick, computed from the cycle counter instead of ticked: while enabled the
// counter is described by the cycle of its next 1->0 step, so reading it,
// writing it and scheduling its interrupt cost nothing per instruction.
//
// The counter runs on the processor clock. This chip has no SysTick reference
// clock, so CLKSOURCE reads as one and CALIB reports NOREF.
#pragma once

#include <cstdint>

namespace vb {

class SysTickTimer {
 public:
  static constexpr uint64_t kNever = UINT64_MAX;
  static constexpr uint32_t kCtrlEnable = 1u << 0, kCtrlTickInt = 1u << 1,
                            kCtrlClkSource = 1u << 2, kCtrlCountFlag = 1u << 16;
  // NOREF (31) and SKEW (30) set; TENMS = 10 ms at the 32 MHz reset clock, minus one.
  static constexpr uint32_t kCalib = 0xC0000000u | (320'000u - 1);

  void reset();

  // CTRL; a read by software clears COUNTFLAG, a read by the debugger does not.
  uint32_t ctrl(uint64_t now, bool clear_countflag);
  void write_ctrl(uint64_t now, uint32_t value);
  uint32_t load() const { return load_; }
  void write_load(uint64_t now, uint32_t value);
  uint32_t value(uint64_t now) const;
  // Any write clears the counter and COUNTFLAG; the next 1->0 step comes LOAD+1 cycles later.
  void write_value(uint64_t now);

  // Cycle of the next 1->0 step, or kNever.
  uint64_t next_step() const { return enabled_ && !stalled_ ? next_zero_ : kNever; }
  bool interrupt_enabled() const { return tickint_; }
  // Applies every 1->0 step up to cycle `now`; true if one of them requests the interrupt.
  bool advance(uint64_t now);

 private:
  void restart_from_zero(uint64_t now);

  bool enabled_ = false, tickint_ = false, countflag_ = false;
  bool stalled_ = false;     // reached zero with LOAD = 0: stays at zero
  uint32_t load_ = 0;
  uint32_t frozen_ = 0;      // counter value while disabled
  uint64_t next_zero_ = 0;   // cycle of the next 1->0 step while enabled
  uint64_t last_zero_ = 0;   // cycle at which the counter last read zero
};

}  // namespace vb
