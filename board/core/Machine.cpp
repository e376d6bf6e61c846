// Machine's public calls, forwarded to the Core engine.
#include "core/Machine.h"

#include <cstdio>

#include "core/Core.h"

namespace vb {

// Puts the machine's public calls in front of a single Core that impl_ owns, so users of the
// header never see the engine's type. Run calls describe their end in a RunLimit and hand it to
// run(); observers read the core's fields directly. Calls that may change what must happen next
// also use need_attention() or lower_deadline(), because translated code tests only the deadline
// between blocks and would otherwise run on past the change.
struct Machine::Impl : Core {};

Machine::Machine() : impl_(std::make_unique<Impl>()) {}
Machine::~Machine() = default;

bool Machine::load(uint32_t address, const void* data, size_t size) {
  return impl_->load(address, data, size);
}

void Machine::reset() { impl_->reset_core(); }

StopInfo Machine::run_until(Picos time) {
  RunLimit limit;
  limit.time = time;
  return impl_->run(limit);
}

StopInfo Machine::run_cycles(uint64_t cycles) {
  RunLimit limit;
  uint64_t now = impl_->cycles;
  // Compares against what is left below kNone, as now + cycles could wrap to a limit already past.
  // At cycle 1000, 500 more gives 1500, while a count of kNone stays kNone.
  limit.cycle = cycles >= RunLimit::kNone - now ? RunLimit::kNone : now + cycles;
  return impl_->run(limit);
}

StopInfo Machine::step() {
  RunLimit limit;
  limit.single_step = true;
  return impl_->run(limit);
}

// Takes the entry meant for other host threads, unlike exit() and halt(). Host code reads the
// deadline at block entry, so the stop takes effect at a later block, not at once.
void Machine::request_stop() { impl_->request_stop_any_thread(); }

void Machine::set_translation(bool enabled) { impl_->translate = enabled; }
bool Machine::translation() const { return impl_->translate; }
void Machine::set_host_code(bool enabled) {
  // On a host without a code generator this stays false, so host_code() may not return what was
  // asked for.
  impl_->native = enabled && native_code_available();
  impl_->drop_translations();  // the two kinds of block are not interchangeable
}
bool Machine::host_code() const { return impl_->native; }
uint64_t Machine::host_code_regions_emptied() const { return impl_->host_code_regions_emptied; }
uint64_t Machine::steady_rounds_skipped() const { return impl_->steady_rounds_skipped; }
uint64_t Machine::flash_versions_made() const { return impl_->flash_versions_made; }
Machine::FlashBuffers Machine::flash_buffers() const {
  return {*impl_->flash_lines.cache_lines(), *impl_->flash_lines.prefetched_line(), impl_->fetch_line};
}

void Machine::set_flash_timing(FlashTiming timing) {
  impl_->flash_timing = timing;
  impl_->apply_flash_timing();
}

FlashTiming Machine::flash_timing() const { return impl_->flash_timing; }

void Machine::set_flash_read_path(const FlashReadPath& path) {
  // The chip's path is kept apart from the timing choice, so it is remembered under ZeroWait too.
  if (path == impl_->chip_flash_path) return;
  impl_->chip_flash_path = path;
  impl_->apply_flash_timing();
}

const FlashReadPath& Machine::flash_read_path() const { return impl_->chip_flash_path; }

void Machine::warn(std::string message) {
  // Print first: the move below gives the text away.
  std::fprintf(stderr, "vboard: warning: %s\n", message.c_str());
  impl_->warnings.push_back(std::move(message));
}

const std::vector<std::string>& Machine::warnings() const { return impl_->warnings; }

// Right even when a peripheral asks during an access: host code keeps its counts in registers but
// writes them back before it calls the bus.
uint64_t Machine::cycles() const { return impl_->cycles; }
uint64_t Machine::instructions() const { return impl_->instret; }
Picos Machine::now() const { return impl_->clock.time_at(impl_->cycles); }

// PC is the plain instruction address, without the + 4 an instruction reads. Unknown numbers give
// 0.
uint32_t Machine::reg(unsigned n) const {
  const Core& c = *impl_;
  if (n < 15) return c.r[n];
  switch (n) {
    case PC: return c.pc;
    case XPSR: return c.xpsr();
    case MSP: return c.msp();
    case PSP: return c.psp();
    case PRIMASK: return c.primask;
    case CONTROL: return c.control();
    default: return 0;
  }
}

// Stack pointer and PC values are aligned down: 0x101 written to PC becomes 0x100 and leaves the T
// bit alone. Unknown numbers change no register.
void Machine::set_reg(unsigned n, uint32_t value) {
  Core& c = *impl_;
  if (n < 13 || n == LR) c.r[n] = value;
  else if (n == SP) c.r[13] = value & ~3u;
  else if (n == PC) c.pc = value & ~1u;
  else if (n == XPSR) {  // flags and the T bit; the mode follows the exception state
    c.set_apsr(value);
    c.thumb = value & (1u << 24);
  } else if (n == MSP) c.set_msp(value);
  else if (n == PSP) c.set_psp(value);
  else if (n == PRIMASK) c.primask = value & 1;
  else if (n == CONTROL) c.set_control(value);
  c.need_attention();
}

bool Machine::debug_read(uint32_t address, void* out, size_t size) {
  return impl_->debug_read(address, out, size);
}

bool Machine::debug_write(uint32_t address, const void* data, size_t size) {
  return impl_->debug_write(address, data, size);
}

bool Machine::program_read(uint32_t address, void* out, size_t size) {
  return impl_->program_read(address, out, size);
}

bool Machine::program_write(uint32_t address, const void* data, size_t size) {
  return impl_->program_write(address, data, size);
}

void Machine::set_breakpoint(uint32_t address, bool enabled) {
  impl_->set_breakpoint(address, enabled);
}

void Machine::map(uint32_t base, uint32_t size, Peripheral& p) { impl_->peripherals.map(base, size, p); }

void Machine::set_bkpt_handler(BkptHandler handler) { impl_->bkpt_handler = std::move(handler); }

void Machine::set_irq_line(unsigned irq, bool level) {
  Core& c = *impl_;
  if (irq >= exc::kIrqCount) return;
  if (c.exceptions.set_line(irq, level)) {
    // SEVONPEND makes a newly pending interrupt wake WFE even if it is disabled, so no enable is
    // checked here.
    if (c.scr & kScrSevOnPend) c.event_register = true;
    c.need_attention();
  }
}

void Machine::pend_exception(unsigned exception_number) { impl_->pend(exception_number); }

void Machine::set_core_clock_hz(uint32_t hz) {
  // The current cycle count marks where the new rate starts. Otherwise 32,000 cycles run at 32 MHz
  // (1 ms) would count as 0.4 ms after a switch to 80 MHz.
  impl_->clock.set_hz(impl_->cycles, hz);
  impl_->need_attention();  // cycle deadlines of timed events moved
}

uint32_t Machine::core_clock_hz() const { return impl_->clock.hz(); }

Machine::EventId Machine::schedule_at(Picos time, std::function<void()> fn) {
  EventId id = impl_->events.at_time(time, std::move(fn));
  impl_->lower_deadline(impl_->clock.first_cycle_at(time));
  return id;
}

Machine::EventId Machine::schedule_after_cycles(uint64_t cycles, std::function<void()> fn) {
  // Fixed as a time, not a cycle count: 320 cycles at 32 MHz is 10 us, which becomes 800 cycles if
  // the clock then changes to 80 MHz.
  return schedule_at(impl_->clock.time_at(impl_->cycles + cycles), std::move(fn));
}

Machine::EventId Machine::schedule_at_instruction(uint64_t count, std::function<void()> fn) {
  Core& c = *impl_;
  EventId id = c.events.at_instruction(count, std::move(fn));
  // An instruction takes at least one cycle, so this is the earliest the count can be reached:
  // with 100 retired at cycle 250, count 130 gives 280. A count already reached gives 0, which is
  // due at once.
  c.lower_deadline(count > c.instret ? c.cycles + (count - c.instret) : 0);
  return id;
}

void Machine::cancel(EventId id) { impl_->events.cancel(id); }

void Machine::exit(int status) {
  impl_->request_stop(Stop::Exit, impl_->pc, "exit status " + std::to_string(status), status);
}

void Machine::halt(Stop reason, uint32_t address, std::string message) {
  impl_->request_stop(reason, address, std::move(message));
}

std::string Machine::last_fault() const { return impl_->last_fault; }

void Machine::set_system_reset_handler(std::function<void()> handler) {
  impl_->system_reset_handler = std::move(handler);
}

}  // namespace vb
