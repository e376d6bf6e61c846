// General-purpose timers TIMG7, TIMG8 (16-bit, 8-bit prescaler) and TIMG12
// (32-bit, no prescaler), counting down with reload. The counter is never
// ticked: CTR is computed from simulated time, and an event is scheduled only
// for the next zero, load or stop that something is waiting for (a RIS flag
// that is clear, or the stop of a one-shot run).
//
// Modelled: CLKDIV, CLKSEL (LFCLK, MFCLK, BUSCLK), CCLKCTL, CPS/CPSV, CTR,
// CTRCTL (EN, REPEAT, CM = down, CVAE), LOAD, CCCTL_01[0] (stored; it must
// keep its reset value), CPU_INT with the zero (bit 0) and load (bit 1) events.
// Starting the counter in a mode the model does not follow (up or up/down
// counting, advance or condition selections other than "every clock",
// reserved REPEAT or CVAE codes) stops the run, as does any other register.
#pragma once

#include "chip/ChipPeripheral.h"
#include "chip/ClockTree.h"
#include "chip/CpuInt.h"
#include "chip/ScheduledEvent.h"
#include "chip/TickTimeline.h"

namespace vb {

struct TimgKind {
  uint32_t base;
  const char* name;
  PowerDomain domain;
  bool wide;           // 32-bit counter
  bool has_prescaler;  // CPS / CPSV present (absent: RAZ/WI)
  uint32_t causes;     // implemented interrupt causes
};

// Causes: Z, L, CCD0/1, CCU0/1, TOV; TIMG8 adds the QEI direction and error.
inline constexpr TimgKind kTimg7{0x4086A000u, "TIMG7", PowerDomain::PD1, false, true, 0x02000333u};
inline constexpr TimgKind kTimg8{0x40090000u, "TIMG8", PowerDomain::PD0, false, true, 0x1A000333u};
inline constexpr TimgKind kTimg12{0x40870000u, "TIMG12", PowerDomain::PD1, true, false, 0x02000333u};

class Timg : public ChipPeripheral {
 public:
  static constexpr uint32_t kSize = 0x2000u;
  static constexpr uint32_t kClkdiv = 0x1000, kClksel = 0x1008, kCclkctl = 0x1108, kCps = 0x110C, kCpsv = 0x1110,
                            kCtr = 0x1800, kCtrctl = 0x1804, kLoad = 0x1808, kCcctl0 = 0x1830;
  static constexpr uint32_t kZeroEvent = 1u << 0, kLoadEvent = 1u << 1;

  Timg(Machine& machine, ClockTree& clocks, const TimgKind& kind);

  CpuInt& interrupts() { return cpu_int_; }
  bool counting() const { return running_; }
  uint32_t counter() const;    // CTR now
  uint32_t source_hz() const;  // the clock CLKSEL picks; 0 if none
  uint64_t divider() const;    // source cycles per count: CLKDIV and CPS

 private:
  std::optional<uint32_t> block_peek(uint32_t offset) override;
  std::optional<uint32_t> block_read(uint32_t offset) override;
  bool block_write(uint32_t offset, uint32_t value) override;
  void reset_block() override;
  void power_changed() override;
  void write_ctrctl(uint32_t value);
  bool start_mode_supported();
  uint32_t prescale_count() const;
  bool repeats() const { return (ctrctl_ >> 1) & 7; }

  // Every change of settings goes through here: the counter is brought up to
  // now with the old settings, changed, and restarted with the new ones.
  template <typename Change>
  void reconfigure(Change&& change);
  bool should_run() const;
  void pause();
  void resume(bool was_running);
  void settle_to_now();
  void stop_one_shot();
  void schedule_next(uint64_t after_tick);
  void on_tick(uint64_t tick);
  void on_cleared();

  ClockTree& clocks_;
  TimgKind kind_;
  uint32_t mask_;  // counter width
  CpuInt cpu_int_;
  ScheduledEvent event_;

  uint32_t clkdiv_ = 0, clksel_ = 0, cclkctl_ = 0, cps_ = 0, ctrctl_ = 0, load_ = 0, ccctl0_ = 0;
  uint32_t ctr_ = 0;  // the counter while it does not run

  bool running_ = false;
  TickTimeline line_;
  DownCount count_;
};

}  // namespace vb
