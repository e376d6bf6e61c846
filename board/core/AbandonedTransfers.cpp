// Load and store multiples that an interrupt abandons. The Cortex-M0+ abandons
// an LDM, STM, PUSH or POP in flight when an interrupt arrives and restarts it
// from its start after the handler returns, so they do not lengthen the
// interrupt latency (DDI 0484C 3.6.1; ARMv6-M ARM B1.5.10).
//
// The model makes an instruction's accesses at the cycle it starts, so an
// abandoned transfer has made all of them: memory it wrote stays written (the
// architecture lets an abandoned store multiple leave any of its locations
// written, and the restart writes them again), and a peripheral or the flash
// read path sees its accesses twice. Registers are as before it: the loaded
// ones, the base's writeback and SP (the architecture restores the base, and
// a loaded register that is also the base must be restored for the restart
// to load from the same place). The stacked PC is the transfer's own address.
//
// Only an exception pended by an event or SysTick strictly inside the
// transfer abandons it; one its own accesses pend (a store to the NVIC, a
// peripheral that raises its line) comes after it, and a POP {pc} that
// returns from an exception follows the rules of exception return instead.
#include "core/Core.h"

namespace vb {

Core::TransferStart Core::transfer_start() const {
  TransferStart start;
  std::copy(std::begin(r), std::end(r), start.r.begin());
  start.pc = pc;
  start.cycle = cycles;
  return start;
}

// The cycle at which the next timed event or SysTick step is due.
uint64_t Core::next_event_cycle() {
  uint64_t next = systick.interrupt_enabled() ? systick.next_step() : RunLimit::kNone;
  if (auto t = events.next_time()) next = std::min(next, clock.first_cycle_at(*t));
  return next;
}

bool Core::settle_transfer(const TransferStart& start) {
  if (attention || pending_stop) return true;  // its own accesses pended or faulted: it completes
  const uint64_t end = cycles;
  for (uint64_t at; !pending_stop && (at = next_event_cycle()) > start.cycle && at < end;) {
    cycles = at;
    process_due_events();
    const auto best = exceptions.highest_pending();
    if (best.number && best.level < execution_level()) {
      std::copy(start.r.begin(), start.r.end(), std::begin(r));
      pc = start.pc;
      need_attention();
      return false;
    }
  }
  cycles = end;
  return true;
}

}  // namespace vb
