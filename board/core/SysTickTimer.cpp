#include "core/SysTickTimer.h"

namespace vb {

namespace {
constexpr uint32_t kCounterMask = 0x00FFFFFFu;
}

void SysTickTimer::reset() { *this = SysTickTimer{}; }

// The counter is zero at `now`: it reloads LOAD on the next cycle and reaches
// zero again LOAD+1 cycles from now.
void SysTickTimer::restart_from_zero(uint64_t now) {
  last_zero_ = now;
  stalled_ = load_ == 0;
  next_zero_ = now + load_ + 1;
}

uint32_t SysTickTimer::ctrl(uint64_t now, bool clear_countflag) {
  bool flag = countflag_ || (next_step() != kNever && now >= next_zero_);
  if (clear_countflag) {
    advance(now);
    countflag_ = false;
  }
  return (flag ? kCtrlCountFlag : 0) | kCtrlClkSource | (tickint_ ? kCtrlTickInt : 0) |
         (enabled_ ? kCtrlEnable : 0);
}

void SysTickTimer::write_ctrl(uint64_t now, uint32_t value) {
  advance(now);
  bool enable = value & kCtrlEnable;
  if (enable && !enabled_) {
    enabled_ = true;
    if (frozen_ == 0) {
      restart_from_zero(now);
    } else {
      stalled_ = false;
      last_zero_ = now - 1;  // not zero now
      next_zero_ = now + frozen_;
    }
  } else if (!enable && enabled_) {
    frozen_ = SysTickTimer::value(now);
    enabled_ = false;
  }
  tickint_ = value & kCtrlTickInt;
}

void SysTickTimer::write_load(uint64_t now, uint32_t value) {
  advance(now);
  load_ = value & kCounterMask;
  // A counter held at zero by LOAD = 0 reloads the new value on the next cycle;
  // otherwise the new value waits for the next reload.
  if (enabled_ && stalled_ && load_ != 0) restart_from_zero(now);
}

uint32_t SysTickTimer::value(uint64_t now) const {
  if (!enabled_) return frozen_;
  if (stalled_ || now == last_zero_) return 0;
  if (now < next_zero_) return uint32_t(next_zero_ - now);
  if (load_ == 0) return 0;
  uint64_t period = uint64_t(load_) + 1;
  return uint32_t((period - (now - next_zero_) % period) % period);
}

void SysTickTimer::write_value(uint64_t now) {
  advance(now);
  countflag_ = false;
  if (enabled_) restart_from_zero(now);
  else frozen_ = 0;
}

bool SysTickTimer::advance(uint64_t now) {
  if (next_step() == kNever || now < next_zero_) return false;
  countflag_ = true;
  if (load_ == 0) {
    last_zero_ = next_zero_;
    stalled_ = true;
  } else {
    uint64_t period = uint64_t(load_) + 1;
    last_zero_ = next_zero_ + (now - next_zero_) / period * period;
    next_zero_ = last_zero_ + period;
  }
  return tickint_;
}

}  // namespace vb
