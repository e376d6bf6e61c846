// Exception entry, return, tail-chaining, late arrival, faults and lockup.
#include "core/Core.h"
#include "core/Diagnostics.h"

namespace vb {

namespace {
constexpr uint32_t kStackPadBit = 1u << 9;  // stacked xPSR: the frame was padded to 8 bytes
constexpr uint32_t kFrameBytes = 32;
}  // namespace

void Core::pend(unsigned n) {
  if (exceptions.set_pending(n) && (scr & kScrSevOnPend)) event_register = true;
  need_attention();
}

int Core::execution_level() const {
  int level = exceptions.active_level();
  return primask && level > 0 ? 0 : level;
}

bool Core::take_pending_exception() {
  attention = false;
  auto best = exceptions.highest_pending();
  if (best.number == 0 || best.level >= execution_level()) return false;
  enter_exception(best.number);
  return true;
}

// Pushes R0-R3, R12, LR, the return address and xPSR on the current stack,
// 8-byte aligned, with bit 9 of the stacked xPSR recording the padding.
bool Core::push_frame(uint32_t return_address) {
  uint32_t sp = r[13];
  uint32_t frame = (sp - kFrameBytes) & ~7u;
  uint32_t pad = (sp & 4) ? kStackPadBit : 0;
  const uint32_t words[8] = {r[0], r[1], r[2], r[3], r[12], r[14], return_address, xpsr() | pad};
  for (unsigned i = 0; i < 8; ++i)
    if (!write32(frame + 4 * i, words[i])) return false;
  r[13] = frame;
  return true;
}

bool Core::fetch_vector(unsigned n) {
  uint32_t vector;
  if (!read32(vtor + 4 * n, vector)) return false;
  thumb = vector & 1;
  pc = vector & ~1u;
  return true;
}

void Core::enter_exception(unsigned n) {
  uint32_t exc_return = ipsr ? kReturnToHandler : spsel ? kReturnToThreadPsp : kReturnToThreadMsp;
  bool critical = n == exc::kHardFault || n == exc::kNmi;
  if (!push_frame(pc)) {
    if (critical && !pending_stop) lockup("stacking failed while entering exception " + std::to_string(n));
    return;  // otherwise the failed store pended a HardFault
  }
  cycles += timing::kStacking;
  // Late arrival: something of higher priority pended during the stacking takes
  // the vector instead; the frame is the same either way. What is pended
  // during the vector fetch and the refill preempts the handler at its start.
  process_due_events();
  auto best = exceptions.highest_pending();
  if (best.number && best.level < exceptions.level(n)) n = best.number;
  cycles += timing::kExceptionEntry - timing::kStacking;

  exceptions.activate(n);
  r[14] = exc_return;
  ipsr = n;
  select_stack(false);
  event_register = true;
  sleep = Sleep::Awake;
  if (!fetch_vector(n) && !pending_stop) lockup("vector fetch failed for exception " + std::to_string(n));
  need_attention();
}

bool Core::exception_return(uint32_t exc_return) {
  bool to_thread = exc_return == kReturnToThreadMsp || exc_return == kReturnToThreadPsp;
  unsigned others = exceptions.active_count() - (exceptions.active(ipsr) ? 1 : 0);
  bool valid = exceptions.active(ipsr) &&
               ((to_thread && others == 0) || (exc_return == kReturnToHandler && others > 0));
  if (!valid) {
    fault("invalid exception return " + hex32(exc_return) + " from exception " + std::to_string(ipsr));
    return false;
  }
  exceptions.deactivate(ipsr);
  event_register = true;
  need_attention();

  // Tail-chaining: a pending exception that would preempt the context we return
  // to is entered straight away, keeping the frame and EXC_RETURN.
  int return_level = exceptions.active_level();
  if (primask && return_level > 0) return_level = 0;
  auto best = exceptions.highest_pending();
  if (best.number && best.level < return_level) {
    exceptions.activate(best.number);
    ipsr = best.number;
    r[14] = exc_return;
    cycles += timing::kTailChain;
    if (!fetch_vector(best.number) && !pending_stop) lockup("vector fetch failed while tail-chaining");
    return true;
  }
  unstack_frame(exc_return);
  return true;
}

void Core::unstack_frame(uint32_t exc_return) {
  bool to_thread = exc_return != kReturnToHandler;
  select_stack(exc_return == kReturnToThreadPsp);
  uint32_t frame = r[13], words[8];
  for (unsigned i = 0; i < 8; ++i) {
    if (!read32(frame + 4 * i, words[i])) {
      if (!pending_stop) lockup("unstacking failed at " + hex32(frame + 4 * i));
      return;
    }
  }
  r[0] = words[0], r[1] = words[1], r[2] = words[2], r[3] = words[3];
  r[12] = words[4], r[14] = words[5];
  pc = words[6] & ~1u;
  uint32_t psr = words[7];
  set_apsr(psr);
  thumb = psr & (1u << 24);
  ipsr = to_thread ? 0 : psr & 0x3F;
  r[13] = frame + kFrameBytes + ((psr & kStackPadBit) ? 4 : 0);
  cycles += timing::kExceptionReturn;
  if (to_thread && (scr & kScrSleepOnExit)) sleep = Sleep::Wfi;
}

void Core::fault(std::string cause) {
  last_fault = cause;
  if (exceptions.active(exc::kHardFault) || exceptions.active(exc::kNmi)) {
    lockup(cause);
    return;
  }
  exceptions.set_pending(exc::kHardFault);
  need_attention();
}

void Core::lockup(const std::string& cause) {
  locked_up = true;
  lockup_message = "lockup: " + cause + " while in " +
                   (exceptions.active(exc::kNmi) ? "NMI" : "HardFault") + "\n" + describe_registers();
  request_stop(Stop::Lockup, pc, lockup_message);
}

// SVC: taken before the next instruction if SVCall's priority beats the current
// execution priority; otherwise it escalates to HardFault. Both return to the
// instruction after the SVC (an escalated exception keeps its return address).
void Core::supervisor_call() {
  pc += 2;
  if (exceptions.level(exc::kSvcall) < execution_level()) {
    pend(exc::kSvcall);
  } else {
    fault("SVC at execution priority " + std::to_string(execution_level()) +
          (primask ? " with PRIMASK set" : ""));
  }
}

// BKPT: a handler (semihosting, a debugger) may take it; otherwise HardFault.
bool Core::breakpoint_instruction(uint8_t imm) {
  if (bkpt_handler && bkpt_handler(imm)) return true;
  fault("BKPT #" + std::to_string(imm) + " with no debugger to take it");
  return false;
}

}  // namespace vb
