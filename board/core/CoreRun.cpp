// The run loop: between blocks of instructions it runs due events, takes
// exceptions, sleeps, and checks limits, breakpoints and stop requests.
#include "core/Core.h"
#include "core/Diagnostics.h"

namespace vb {

namespace {
// Longest stretch the interpreter runs before the run loop looks at a stop
// requested from another thread.
constexpr uint64_t kMaxBlockCycles = 1u << 16;
}  // namespace

// Flash starts erased: every bit set, as a blank part reads.
Core::Core() {
  std::memset(flash, 0xFF, sizeof flash);
  reset_core();
}

void Core::request_stop_any_thread() {
  stop_requested.store(true);
  if (run_thread.load() == std::this_thread::get_id()) break_block();
}

void Core::request_stop(Stop reason, uint32_t address, std::string message, int status) {
  if (!pending_stop) pending_stop = StopInfo{reason, status, address, std::move(message)};
  break_block();
}

void Core::reset_core() {
  for (auto& reg : r) reg = 0;
  exceptions.reset();
  systick.reset();
  vtor = scr = 0;
  ipsr = 0;
  primask = npriv = spsel = false;
  event_register = false;
  sleep = Sleep::Awake;
  locked_up = reset_requested = false;
  n_src = c_flag = v_flag = 0;
  z_src = 1;
  uint32_t initial_sp, reset_vector;
  std::memcpy(&initial_sp, flash, 4);
  std::memcpy(&reset_vector, flash + 4, 4);
  other_sp = 0;
  r[13] = initial_sp & ~3u;
  r[14] = 0xFFFFFFFFu;
  pc = reset_vector & ~1u;
  thumb = reset_vector & 1;
  last_fault.clear();
  resume_from_breakpoint = false;
  fetch_line = FlashLines::kNoLine;
  flash_lines.invalidate();
  need_attention();
}

uint64_t Core::limit_cycle(const RunLimit& limit) const {
  uint64_t by_time = limit.time == RunLimit::kNone ? RunLimit::kNone : clock.first_cycle_at(limit.time);
  return std::min(limit.cycle, by_time);
}

void Core::sync_systick() {
  if (systick.advance(cycles)) pend(exc::kSysTick);
}

// Everything due at the current cycle or instruction count, in order.
void Core::process_due_events() {
  sync_systick();
  while (!pending_stop) {
    if (auto fn = events.pop_time_due(clock.time_at(cycles))) {
      (*fn)();
    } else if (auto fn2 = events.pop_instruction_due(instret)) {
      (*fn2)();
    } else {
      break;
    }
  }
}

uint64_t Core::next_deadline(uint64_t limit) {
  uint64_t d = std::min(limit, cycles + kMaxBlockCycles);
  if (systick.interrupt_enabled()) d = std::min(d, systick.next_step());
  if (auto t = events.next_time()) d = std::min(d, clock.first_cycle_at(*t));
  // Every instruction takes at least one cycle, so the block cannot run past
  // the instruction count of the next instruction event.
  if (auto k = events.next_instruction()) d = std::min(d, cycles + (*k - instret));
  return d;
}

// WFI wakes on any pending exception that would preempt were PRIMASK clear;
// WFE also on the event register, and only on exceptions that can be taken.
bool Core::wake_from_sleep() {
  auto best = exceptions.highest_pending();
  if (sleep == Sleep::Wfi) {
    if (best.number && best.level < exceptions.active_level()) sleep = Sleep::Awake;
  } else if (event_register) {
    event_register = false;
    sleep = Sleep::Awake;
  } else if (best.number && best.level < execution_level()) {
    sleep = Sleep::Awake;
  }
  return sleep == Sleep::Awake;
}

// Asleep: time jumps to whatever happens next. Returns false if the run stops.
bool Core::idle_until_next_event(const RunLimit& limit) {
  uint64_t target = limit_cycle(limit);
  if (systick.interrupt_enabled()) target = std::min(target, systick.next_step());
  if (auto t = events.next_time()) target = std::min(target, clock.first_cycle_at(*t));
  if (target == RunLimit::kNone) {
    request_stop(Stop::Limit, pc,
                 "the core sleeps with no event scheduled and no limit on the run: nothing can "
                 "wake it\n" + describe_registers());
    return false;
  }
  if (target > cycles) cycles = target;
  return true;
}

StopInfo Core::finish_run() {
  StopInfo info = std::move(*pending_stop);
  pending_stop.reset();
  if (info.reason == Stop::Breakpoint) {
    resume_from_breakpoint = true;
    resume_pc = pc;
  }
  return info;
}

StopInfo Core::run(const RunLimit& limit) {
  run_thread.store(std::this_thread::get_id());
  StopInfo info = run_loop(limit);
  run_thread.store(std::thread::id{});
  return info;
}

StopInfo Core::run_loop(const RunLimit& limit) {
  if (locked_up && !pending_stop) request_stop(Stop::Lockup, pc, lockup_message);
  // Resuming (or stepping) from a breakpoint executes the instruction under it.
  bool skip_breakpoint = limit.single_step || (resume_from_breakpoint && resume_pc == pc);
  uint32_t skip_pc = pc;
  resume_from_breakpoint = false;
  bool progressed = false;
  while (!pending_stop) {
    if (limit.single_step && progressed) {
      request_stop(Stop::Step, pc, "");
      break;
    }
    process_due_events();
    if (stop_requested.load(std::memory_order_relaxed) && stop_requested.exchange(false))
      request_stop(Stop::Requested, pc, "stop requested");
    if (pending_stop) break;
    if (reset_requested) {
      reset_core();
      if (system_reset_handler) system_reset_handler();
    }
    if (!thumb) fault("execution at " + hex32(pc) + " with the Thumb bit clear");
    if (attention && take_pending_exception()) {
      progressed = true;
      continue;
    }
    if (pending_stop) break;
    if (sleep != Sleep::Awake && !wake_from_sleep()) {
      if (!idle_until_next_event(limit)) break;
      if (cycles < limit_cycle(limit)) continue;
    }
    uint64_t end = limit_cycle(limit);
    if (cycles >= end) {
      request_stop(Stop::Limit, pc, "");
      break;
    }
    if (breakpoint_count && !(skip_breakpoint && pc == skip_pc) && breakpoint_at(pc)) {
      request_stop(Stop::Breakpoint, pc, "breakpoint at " + hex32(pc));
      break;
    }
    skip_breakpoint = false;
    deadline = limit.single_step ? cycles : next_deadline(end);
    if (translate && native && !limit.single_step) flash_timed ? execute_native<true>() : execute_native<false>();
    else if (breakpoint_count) flash_timed ? execute_block<true, true>() : execute_block<true, false>();
    else if (translate && !limit.single_step) flash_timed ? execute_translated<true>() : execute_translated<false>();
    else flash_timed ? execute_block<false, true>() : execute_block<false, false>();
    progressed = true;
  }
  return finish_run();
}

}  // namespace vb
