/*
 * Turns the memory of a running board into a JSON view of its kernel's threads. The tables are
 * located once by symbol name, and from then on everything is read straight from board memory by
 * address. Repeated calls of sample() count who holds the processor, and read() combines those
 * counts with each thread's state and stack use. Shares are therefore zero until samples have been
 * taken.
 */
#include "web/KernelView.h"

namespace vb::web {
namespace {

constexpr unsigned kHandlerSlot = KernelView::kSlots;
constexpr unsigned kXpsr = 16;

bool is_wait(const std::optional<std::string>& function) {
  return function && (*function == "OS_Wait" || *function == "OS_bWait" || *function == "OS_Suspend");
}

}  // namespace

std::optional<KernelView> KernelView::of(Board& board) {
  const auto tcbs = board.symbol("tcbs"), run_pt = board.symbol("RunPt"), stacks = board.symbol("stacks");
  // The size checks guarantee at least 24 bytes per TCB and a full stack row per slot, so the
  // strides divided out below are never zero.
  if (!tcbs || !run_pt || !stacks || tcbs->size < kSlots * 24 || stacks->size < kSlots * kStackWords * 4)
    return std::nullopt;
  KernelView view(board);
  view.tcbs_ = tcbs->address;
  view.tcb_bytes_ = tcbs->size / kSlots;
  view.run_pt_ = run_pt->address;
  view.stacks_ = stacks->address;
  view.stack_bytes_ = stacks->size / kSlots;
  view.max_jitter_ = board.symbol("MaxJitter");
  view.histogram_ = board.symbol("JitterHistogram");
  return view;
}

uint32_t KernelView::word(uint32_t address) const {
  uint32_t value = 0;
  board_.read_memory(address, &value, sizeof value);
  return value;
}

void KernelView::sample() {
  // Shares are computed over the previous window plus the current one, so they don't drop to
  // nothing when a window is rotated.
  if (++samples_in_window_ == kWindowSamples) {
    last_window_ = window_;
    window_.fill(0);
    samples_in_window_ = 0;
  }
  // The low six bits of xPSR hold the exception number; nonzero means a handler is running, and
  // the interrupted thread must not be charged.
  if (board_.machine().reg(kXpsr) & 0x3F) {
    ++window_[kHandlerSlot];
    return;
  }
  const uint32_t running = word(run_pt_);
  // With 24-byte TCBs, a pointer 48 bytes into the table counts for slot 2. A pointer outside the
  // table counts nowhere, not even in the total.
  if (running >= tcbs_ && running < tcbs_ + kSlots * tcb_bytes_) ++window_[(running - tcbs_) / tcb_bytes_];
}

// Relies on the registers saved at the switch, so it only suits a thread that isn't running.
std::optional<std::string> KernelView::semaphore_waited(uint32_t stack_pointer) const {
  if (!is_wait(board_.function_at(word(stack_pointer + TcbLayout::kSavedPc))) &&
      !is_wait(board_.function_at(word(stack_pointer + TcbLayout::kSavedLr))))
    return std::nullopt;
  for (uint32_t r = 0; r < 4; ++r) {
    const uint32_t value = word(stack_pointer + TcbLayout::kSavedR4 + 4 * r);
    if (value < 0x20000000u) continue;
    if (std::optional<std::string> name = board_.object_at(value)) return name;
  }
  return std::string("?");
}

// The order matters: a nonzero sleep word outranks blocking, and the running thread returns before
// its stale saved stack is examined.
std::string KernelView::state_of(uint32_t tcb, bool running) const {
  const uint32_t sleep = word(tcb + TcbLayout::kSleep);
  if (sleep == TcbLayout::kEnded) return "ended";
  if (running) return "running";
  if (sleep != 0) return "sleeping";
  if (const uint32_t blocked = word(tcb + TcbLayout::kBlockPt))
    return "blocked on " + board_.object_at(blocked).value_or("?");
  if (std::optional<std::string> semaphore = semaphore_waited(word(tcb + TcbLayout::kStackPointer)))
    return "blocked on " + *semaphore;
  return "ready";
}

// Words from the bottom of the row (above the guard word) that still hold
// the zero they started with; what lies above them has been used.
unsigned KernelView::stack_high_water(unsigned slot) const {
  std::vector<uint32_t> row(stack_bytes_ / 4);
  board_.read_memory(stacks_ + slot * stack_bytes_, row.data(), row.size() * 4);
  // Starts at 1 to skip the guard word. In a 128-word row with words 1 to 99 zero, it stops at 100
  // and reports 28.
  unsigned untouched = 1;
  while (untouched < row.size() && row[untouched] == 0) ++untouched;
  return static_cast<unsigned>(row.size()) - untouched;
}

void KernelView::add_jitter(nlohmann::json& view) const {
  if (max_jitter_) view["maxJitter"] = static_cast<int32_t>(word(max_jitter_->address));
  if (!histogram_) return;
  nlohmann::json bins = nlohmann::json::array();
  for (uint32_t i = 0; i < histogram_->size / 4; ++i) bins.push_back(word(histogram_->address + 4 * i));
  view["histogram"] = bins;
}

nlohmann::json KernelView::read() {
  uint64_t samples = 0;
  for (unsigned i = 0; i <= kSlots; ++i) samples += window_[i] + last_window_[i];
  const auto share = [&](unsigned i) { return samples ? double(window_[i] + last_window_[i]) / samples : 0.0; };
  const uint32_t running = word(run_pt_);
  nlohmann::json threads = nlohmann::json::array();
  for (unsigned slot = 0; slot < kSlots; ++slot) {
    const uint32_t tcb = tcbs_ + slot * tcb_bytes_;
    const uint32_t id = word(tcb + TcbLayout::kId);
    // Skipped slots shorten the array, so each entry carries its own slot number.
    if (id == 0) continue;
    threads.push_back({{"slot", slot}, {"id", id}, {"state", state_of(tcb, tcb == running)},
                       {"share", share(slot)}, {"stack", stack_high_water(slot)}});
  }
  nlohmann::json view{{"threads", threads}, {"handlers", share(kHandlerSlot)}, {"stackWords", stack_bytes_ / 4}};
  add_jitter(view);
  return view;
}

}  // namespace vb::web
