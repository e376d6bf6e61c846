/*
 * Models a down-counting timer without stepping it. While it runs, line_ turns time into ticks and
 * count_ turns ticks into a value; while it is stopped, ctr_ holds the value. A change of settings
 * pauses the counter, which settles the elapsed ticks into ctr_, and then resumes it from there
 * with tick 0 as the new origin. One scheduled event at a time covers the next zero or load that
 * matters, and clearing an interrupt flag schedules again.
 */
#include "chip/Timg.h"

#include <algorithm>
#include <bit>

namespace vb {

namespace {
constexpr uint32_t kEn = 1u << 0;
constexpr uint32_t kCtrctlWritable = 0x318EFFBFu;
constexpr uint32_t kCtrctlReset = 0x0000FF80u;

unsigned field(uint32_t v, unsigned lsb, unsigned width) { return (v >> lsb) & ((1u << width) - 1); }
}  // namespace

Timg::Timg(Machine& machine, ClockTree& clocks, const TimgKind& kind)
    : ChipPeripheral(machine, kind.base, kind.name),
      clocks_(clocks),
      kind_(kind),
      mask_(kind.wide ? 0xFFFFFFFFu : 0xFFFFu),
      cpu_int_(kind.causes),
      event_(machine) {
  cpu_int_.on_cleared([this](uint32_t) { on_cleared(); });
  // The clock tree keeps this callback, which holds a pointer to the timer, so the timer must not
  // move or go away while the tree can call it.
  clocks_.add_listener([this] { reconfigure([] {}); });
  power_on_reset();
}

void Timg::reset_block() {
  event_.cancel();
  running_ = false;
  clkdiv_ = clksel_ = cclkctl_ = cps_ = load_ = ccctl0_ = ctr_ = 0;
  ctrctl_ = kCtrctlReset;
  line_ = {};
  cpu_int_.reset();
}

void Timg::power_changed() {
  reconfigure([] {});
}

uint32_t Timg::source_hz() const { return clocks_.selected_hz(clksel_, kind_.domain); }

uint64_t Timg::divider() const { return uint64_t(clkdiv_ + 1) * (kind_.has_prescaler ? cps_ + 1 : 1); }

uint32_t Timg::counter() const {
  if (!running_) return ctr_;
  uint64_t n = line_.ticks_at(machine_.now());
  // At or past the first zero, a one-shot counter reads 0 even if the event that stops it has not
  // been delivered yet.
  if (!repeats() && n >= count_.next_zero_after(0)) return 0;
  return uint32_t(count_.value_at(n));
}

uint32_t Timg::prescale_count() const {
  if (!kind_.has_prescaler) return 0;
  uint64_t cycles = line_.phase + (running_ ? line_.source_cycles_at(machine_.now()) : 0);
  // With CLKDIV 1 and CPS 4 a tick takes 10 source cycles; 7 cycles into it the prescaler reads 7
  // / 2 = 3.
  return uint32_t((cycles % divider()) / (clkdiv_ + 1));
}

std::optional<uint32_t> Timg::block_peek(uint32_t offset) {
  switch (offset) {
    case kClkdiv: return clkdiv_;
    case kClksel: return clksel_;
    case kCclkctl: return cclkctl_;
    case kCps: return kind_.has_prescaler ? cps_ : 0u;
    case kCpsv: return prescale_count();
    case kCtr: return counter();
    case kCtrctl: return ctrctl_;
    case kLoad: return load_;
    case kCcctl0: return ccctl0_;
    default: return cpu_int_.peek(offset);
  }
}

std::optional<uint32_t> Timg::block_read(uint32_t offset) {
  if (CpuInt::owns(offset)) return cpu_int_.read(offset);
  return block_peek(offset);
}

bool Timg::block_write(uint32_t offset, uint32_t v) {
  switch (offset) {
    case kClkdiv: reconfigure([&] { clkdiv_ = v & 7; }); return true;
    case kClksel:
      // Selecting no clock is allowed and keeps the counter from running; two or more are refused
      // and the old selection stays.
      if (std::popcount(v & 0xE) > 1)
        unsupported(offset, "CLKSEL selects more than one clock");
      else
        reconfigure([&] { clksel_ = v & 0xE; });
      return true;
    case kCclkctl: reconfigure([&] { cclkctl_ = v & 1; }); return true;
    case kCps:
      if (kind_.has_prescaler) reconfigure([&] { cps_ = v & 0xFF; });
      return true;
    case kCpsv: return true;  // read-only
    case kCtr: reconfigure([&] { ctr_ = v & mask_; }); return true;
    case kCtrctl: write_ctrctl(v); return true;
    case kLoad: reconfigure([&] { load_ = v & mask_; }); return true;
    // Stored without a pause because it does not enter the timing; it is only checked when the
    // counter starts.
    case kCcctl0: ccctl0_ = v; return true;
    default: return cpu_int_.write(offset, v);
  }
}

// A write that sets EN loads the counter per CVAE: 0 LOAD, 1 unchanged, 2 zero.
void Timg::write_ctrctl(uint32_t v) {
  reconfigure([&] {
    // Evaluated after the pause, which may have ended a one-shot run and cleared EN. Writing EN
    // again then counts as a new start.
    bool starting = (v & kEn) && !(ctrctl_ & kEn);
    ctrctl_ = v & kCtrctlWritable;
    if (!starting) return;
    if (!start_mode_supported()) {
      ctrctl_ &= ~kEn;
      return;
    }
    unsigned cvae = field(ctrctl_, 28, 2);
    ctr_ = cvae == 0 ? load_ : cvae == 2 ? 0 : ctr_;
    // Drops the cycles left over from an earlier run, so the first tick lasts a full divider
    // period.
    line_.phase = 0;
  });
}

bool Timg::start_mode_supported() {
  const char* why = nullptr;
  // Judges the value just written. The reset value has 7 in the CLC, CAC and CZC fields and would
  // fail, so the write that sets EN must carry supported codes too.
  unsigned repeat = field(ctrctl_, 1, 3);
  if (field(ctrctl_, 4, 2) != 0)
    why = "up and up/down counting (CTRCTL.CM) are not modelled";
  else if (field(ctrctl_, 10, 3) != 0 || ccctl0_ != 0)
    why = "the counter advances only on every timer clock (CTRCTL.CAC = 0, CCCTL_01[0] = 0) in this model";
  else if (field(ctrctl_, 7, 3) > 3 || field(ctrctl_, 13, 3) > 3)
    why = "QEI and reserved load/zero conditions (CTRCTL.CLC, CZC) are not modelled";
  else if (repeat != 0 && repeat != 1 && repeat != 3)
    why = "CTRCTL.REPEAT is a reserved code";
  else if (field(ctrctl_, 28, 2) == 3)
    why = "CTRCTL.CVAE = 3 is reserved";
  if (why) unsupported(kCtrctl, why);
  return why == nullptr;
}

template <typename Change>
void Timg::reconfigure(Change&& change) {
  // line_ holds its own copies of the source rate and divider, so pause() still settles with the
  // old ones when the clock tree has already changed.
  bool was_running = running_;
  pause();
  change();
  resume(was_running);
}

bool Timg::should_run() const { return powered() && (cclkctl_ & 1) && (ctrctl_ & kEn) && source_hz() > 0; }

void Timg::pause() {
  if (!running_) return;
  settle_to_now();
  // Settling may have ended a one-shot run, which has then set ctr_ itself.
  if (running_) ctr_ = uint32_t(count_.start);
  running_ = false;
  event_.cancel();
}

// A running counter keeps its place in the current tick; a starting one
// begins a fresh tick now.
void Timg::resume(bool was_running) {
  if (!should_run()) return;
  // Time spent stopped must not be counted as ticks.
  if (!was_running) line_.anchor = machine_.now();
  line_.hz = source_hz();
  line_.divider = divider();
  // The divider may have become smaller. A phase of 9 kept under a divider of 4 would make
  // tick_time() underflow for the first tick; the remainder 1 does not.
  line_.phase %= line_.divider;
  count_ = {ctr_, load_};
  running_ = true;
  schedule_next(0);
}

// Re-bases the count at the last clock edge. A one-shot run that has already
// reached zero (its event not yet delivered) stops here.
void Timg::settle_to_now() {
  uint64_t n = line_.advance_to(machine_.now());
  if (!repeats() && n >= count_.next_zero_after(0)) return stop_one_shot();
  count_.start = count_.value_at(n);
}

void Timg::stop_one_shot() {
  event_.cancel();
  running_ = false;
  ctr_ = 0;
  count_.start = 0;
  ctrctl_ &= ~kEn;
  cpu_int_.raise(kZeroEvent);
}

// Only events that change something are scheduled: a zero or load while its
// RIS flag is clear, and the zero that ends a one-shot run.
void Timg::schedule_next(uint64_t after_tick) {
  bool want_zero = !(cpu_int_.ris() & kZeroEvent) || !repeats();
  bool want_load = !(cpu_int_.ris() & kLoadEvent);
  // With both flags set on a repeating timer nothing is left to report, so it runs on without
  // events until a flag is cleared.
  if (!want_zero && !want_load) return event_.cancel();
  uint64_t next = UINT64_MAX;
  if (want_zero) next = count_.next_zero_after(after_tick);
  // Starting at 3, the zero is due at tick 3 and the load at tick 4, so the zero goes first.
  if (want_load) next = std::min(next, count_.next_load_after(after_tick));
  event_.schedule_at(line_.tick_time(next), [this, next] { on_tick(next); });
}

void Timg::on_tick(uint64_t tick) {
  bool zero = count_.zero_at(tick);
  if (zero && !repeats()) return stop_one_shot();
  // With LOAD 0 the period is one tick, and the same tick can be both a zero and a load.
  cpu_int_.raise((zero ? kZeroEvent : 0) | (count_.load_at(tick) ? kLoadEvent : 0));
  schedule_next(tick);
}

void Timg::on_cleared() {
  // Looks only beyond the current tick: events that passed while the flag was set are not raised
  // afterwards.
  if (running_) schedule_next(line_.ticks_at(machine_.now()));
}

}  // namespace vb
