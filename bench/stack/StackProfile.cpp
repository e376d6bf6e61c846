/*
 * Steps the simulated core and compares the exception number and SP around each step to find how
 * deep the stack rows get. run() keeps a stack of active exceptions and charges a step to a
 * thread's slot or to the innermost handler. The maxima carry over between runs, and
 * deepest_function() and handlers() turn them into names and priorities afterwards.
 */
#include "StackProfile.h"

#include <cxxabi.h>

#include <cstdlib>

#include "kernel/osasm_layout.h"

namespace stackbench {

namespace {

constexpr uint32_t kThreads = MAX_THREADS, kRowBytes = 128 * 4;
constexpr uint32_t kNvicIpr = 0xE000E400, kShpr2 = 0xE000ED1C, kShpr3 = 0xE000ED20;
constexpr uint32_t kSvcall = 11, kPendSv = 14, kSysTick = 15, kFirstIrq = 16;

}  // namespace

// The ELF must already be loaded, because symbol_address() throws when "stacks" is not found.
StackProfile::StackProfile(vb::Board& board) : board_(board), rows_(board.symbol_address("stacks")) {}

int32_t StackProfile::slot_of(uint32_t sp) const {
  // A full row leaves SP at the row's top, which is the next row's bottom.
  if (sp <= rows_ || sp > rows_ + kThreads * kRowBytes) return -1;
  // The -1 keeps an empty row's SP in its own slot: rows_ + 512 gives 511 / 512, slot 0, while
  // rows_ + 516 gives slot 1.
  return int32_t((sp - 1 - rows_) / kRowBytes);
}

// A thread's first instruction is its task's (StartOS runs the first thread
// in Thread mode up to its task's entry): the thread is named after it. An
// ended thread (identifier 0) keeps its name.
void StackProfile::name_thread(uint32_t slot, uint32_t pc) {
  uint32_t tcb_id = 0;
  board_.read_memory(board_.symbol_address("tcbs") + slot * TCB_WORDS * 4 + TCB_ID, &tcb_id, sizeof tcb_id);
  if (tcb_id == 0) return;
  const std::string task = board_.function_at(pc).value_or("?");
  if (task == "StartOS") return;
  // Slot and identifier together form the key, so a thread with a new identifier in a reused slot
  // is named too.
  bool& named = named_[slot << 16 | tcb_id];
  if (named) return;
  named = true;
  std::string& joined = names_[slot];
  // The added slashes make only whole names match: "Task" is still appended after "Task2".
  if (("/" + joined + "/").find("/" + task + "/") == std::string::npos) joined += (joined.empty() ? "" : "/") + task;
}

bool StackProfile::run(uint64_t cycles, std::string* why) {
  vb::Machine& m = board_.machine();
  const uint64_t end = m.cycles() + cycles;
  while (m.cycles() < end) {
    const uint32_t exception = m.reg(vb::XPSR) & 0x3F, sp = m.reg(vb::SP);
    const vb::StopInfo stop = m.step();
    if (stop.reason != vb::Stop::Step) {
      *why = stop.message;
      return false;
    }
    const uint32_t after = m.reg(vb::XPSR) & 0x3F, sp_after = m.reg(vb::SP);
    if (after != exception) {
      if (!active_.empty() && after == (active_.size() > 1 ? active_[active_.size() - 2].exception : 0)) {
        active_.pop_back();  // returned to the context below
      } else if (after != 0 && exception != 0 && sp_after >= sp && !active_.empty()) {
        active_.back().exception = after;  // tail-chained: the same frame serves the next handler
      } else if (after != 0) {
        // sp was read before the step, so the frame stacked on entry counts as the handler's: SP
        // going from 1000 to 968 is already 32 bytes.
        active_.push_back({after, sp});
      } else {
        active_.clear();  // Thread mode again, whatever the bookkeeping thought
      }
    }
    if (after == 0) {
      const int32_t slot = slot_of(sp_after);
      if (slot < 0) continue;
      name_thread(uint32_t(slot), m.reg(vb::PC));
      uint32_t& deepest = thread_bytes_[uint32_t(slot)];
      const uint32_t used = rows_ + (uint32_t(slot) + 1) * kRowBytes - sp_after;
      if (used > deepest) {
        deepest = used;
        thread_deepest_pc_[uint32_t(slot)] = m.reg(vb::PC);
      }
    } else if (!active_.empty()) {
      // Only the innermost handler is charged, from its own entry SP, so a nested handler's use is
      // not added to the one it interrupted. Once SP is in another row, the difference would span
      // rows and is skipped.
      const Active& top = active_.back();
      if (slot_of(top.sp_before) < 0 || slot_of(top.sp_before) != slot_of(sp_after)) continue;
      uint32_t& deepest = handler_bytes_[top.exception];
      deepest = std::max(deepest, top.sp_before - sp_after);
    }
  }
  return true;
}

std::string StackProfile::deepest_function(uint32_t slot) const {
  const auto pc = thread_deepest_pc_.find(slot);
  if (pc == thread_deepest_pc_.end()) return "?";
  const std::string symbol = board_.function_at(pc->second).value_or("?");
  int status = 0;
  // A plain C name fails to demangle and is kept as it is. The result is malloc'd, hence the
  // free(), which accepts null.
  char* readable = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  const std::string name = status == 0 && readable != nullptr ? readable : symbol;
  std::free(readable);
  return name;
}

uint32_t StackProfile::priority_of(uint32_t exception) {
  uint32_t word = 0;
  if (exception >= kFirstIrq) {
    const uint32_t irq = exception - kFirstIrq;
    board_.read_memory(kNvicIpr + (irq & ~3u), &word, sizeof word);
    // Each IPR word serves four interrupts, with the priority in the top two bits of each byte:
    // irq 21 reads the word at offset 20 and shifts by 14.
    return (word >> (8 * (irq & 3) + 6)) & 3;
  }
  if (exception == kSvcall) {
    board_.read_memory(kShpr2, &word, sizeof word);
    return word >> 30;
  }
  board_.read_memory(kShpr3, &word, sizeof word);
  if (exception == kPendSv) return (word >> 22) & 3;
  if (exception == kSysTick) return word >> 30;
  return 0;
}

std::map<uint32_t, HandlerUse> StackProfile::handlers() {
  std::map<uint32_t, HandlerUse> all;
  for (const auto& [exception, bytes] : handler_bytes_) {
    uint32_t vector = 0;
    board_.read_memory(exception * 4, &vector, sizeof vector);
    const std::string name = board_.function_at(vector & ~1u).value_or("exception " + std::to_string(exception));
    all[exception] = {name, priority_of(exception), bytes};
  }
  return all;
}

}  // namespace stackbench
