#include "pageserver/KernelView.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace vb::web {
namespace {

constexpr unsigned kHandlerSlot = KernelView::kSlots;
constexpr unsigned kXpsr = 16;
constexpr uint32_t kStackPaint = STACK_GUARD_WORD;  // word 0's paint is the guard
constexpr uint32_t kSramStart = 0x20000000;
// Words above a switched-out thread's saved context searched for a wait's
// return address and semaphore: the frames of OS_Wait's callees.
constexpr uint32_t kWaitFrameWords = 8;

std::string demangled(const std::string& name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  const std::string result = status == 0 && plain ? plain : name;
  std::free(plain);
  return result;
}

}  // namespace

std::optional<KernelView> KernelView::of(Board& board) {
  const auto tcbs = board.symbol("tcbs"), run_pt = board.symbol("RunPt"), stacks = board.symbol("stacks");
  if (!tcbs || !run_pt || !stacks || tcbs->size < kSlots * (TcbLayout::kSleep + 4) || stacks->size < kSlots * kStackWords * 4)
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
  if (++samples_in_window_ == kWindowSamples) {
    last_window_ = window_;
    window_.fill(0);
    samples_in_window_ = 0;
  }
  if (board_.machine().reg(kXpsr) & 0x3F) {
    ++window_[kHandlerSlot];
    return;
  }
  const uint32_t running = word(run_pt_);
  if (running >= tcbs_ && running < tcbs_ + kSlots * tcb_bytes_) ++window_[(running - tcbs_) / tcb_bytes_];
}

// A thread switched out inside a wait has a return address into OS_Wait (or
// OS_bWait) as its saved PC or LR or among its callees' frames just above
// the context; the semaphore's address sits in a callee-saved register or was
// pushed by a callee. The first such word that names a semaphore-sized object
// (one word) is taken.
std::optional<std::string> KernelView::semaphore_waited(uint32_t stack_pointer) const {
  std::vector<uint32_t> words{word(stack_pointer + TcbLayout::kSavedPc), word(stack_pointer + TcbLayout::kSavedLr)};
  for (uint32_t i = 0; i < kWaitFrameWords; ++i) words.push_back(word(stack_pointer + TcbLayout::kContextBytes + 4 * i));
  const bool waiting = std::any_of(words.begin(), words.end(), [&](uint32_t address) {
    const std::optional<std::string> function = board_.function_at(address & ~1u);
    return function && (*function == "OS_Wait" || *function == "OS_bWait");
  });
  if (!waiting) return std::nullopt;
  for (uint32_t r = 0; r < 4; ++r) words.push_back(word(stack_pointer + TcbLayout::kSavedR4 + 4 * r));
  for (uint32_t value : words) {
    if (value < kSramStart) continue;
    const std::optional<std::string> name = board_.object_at(value);
    const std::optional<ElfSymbol> object = name ? board_.symbol(*name) : std::nullopt;
    if (object && object->size == 4) return demangled(*name);
  }
  return std::string("a semaphore");
}

std::string KernelView::state_of(uint32_t tcb, bool running) const {
  const uint32_t sleep = word(tcb + TcbLayout::kSleep);
  if (sleep == TcbLayout::kEnded) return "ended";
  if (running) return "running";
  if (sleep != 0) return "sleeping";
  if (const uint32_t blocked = word(tcb + TcbLayout::kBlockPt))
    return "blocked on " + demangled(board_.object_at(blocked).value_or("?"));
  if (std::optional<std::string> semaphore = semaphore_waited(word(tcb + TcbLayout::kStackPointer)))
    return "blocked on " + *semaphore;
  return "ready";
}

// The kernel paints word j of every row with kStackPaint + j (word 0, the
// guard, included); the words from the bottom that still hold their paint
// were never reached, and what lies above them has been used.
unsigned KernelView::stack_high_water(unsigned slot) const {
  std::vector<uint32_t> row(stack_bytes_ / 4);
  board_.read_memory(stacks_ + slot * stack_bytes_, row.data(), row.size() * 4);
  unsigned untouched = 1;
  while (untouched < row.size() && row[untouched] == kStackPaint + untouched) ++untouched;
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
    if (id == 0) continue;
    threads.push_back({{"slot", slot}, {"id", id}, {"state", state_of(tcb, tcb == running)},
                       {"share", share(slot)}, {"stack", stack_high_water(slot)}});
  }
  nlohmann::json view{{"threads", threads}, {"handlers", share(kHandlerSlot)}, {"stackWords", stack_bytes_ / 4}};
  add_jitter(view);
  return view;
}

}  // namespace vb::web
