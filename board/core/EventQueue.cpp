#include "core/EventQueue.h"

#include <algorithm>
#include <cstdlib>

namespace vb {

namespace {
constexpr auto kLater = [](const auto& a, const auto& b) { return a > b; };
}

EventQueue::Id EventQueue::add(Heap& heap, uint64_t key, Fn fn) {
  if (free_slots_.empty()) {
    if (slots_.size() > kSlotMask) std::abort();  // a million events pending at once: a model gone wrong
    free_slots_.push_back(uint32_t(slots_.size()));
    slots_.emplace_back();
  }
  const uint32_t slot = free_slots_.back();
  free_slots_.pop_back();
  const Id id = (next_order_++ << kSlotBits) | slot;
  slots_[slot] = {std::move(fn), id};
  heap.push_back({key, id});
  std::push_heap(heap.begin(), heap.end(), kLater);
  return id;
}

// The slot is free before the function leaves it, so that a function that
// cancels or schedules events while it is destroyed finds the queue whole.
EventQueue::Fn EventQueue::release(Id id) {
  Slot& slot = slots_[id & kSlotMask];
  Fn fn = std::move(slot.fn);
  slot.fn = nullptr;
  slot.id = 0;
  free_slots_.push_back(uint32_t(id & kSlotMask));
  return fn;
}

void EventQueue::cancel(Id id) {
  if ((id & kSlotMask) < slots_.size() && id != 0 && pending(id)) release(id);
}

void EventQueue::drop_cancelled(Heap& heap) {
  while (!heap.empty() && !pending(heap.front().id)) {
    std::pop_heap(heap.begin(), heap.end(), kLater);
    heap.pop_back();
  }
}

std::optional<uint64_t> EventQueue::next(Heap& heap) {
  drop_cancelled(heap);
  if (heap.empty()) return std::nullopt;
  return heap.front().key;
}

std::optional<EventQueue::Fn> EventQueue::pop_due(Heap& heap, uint64_t now) {
  drop_cancelled(heap);
  if (heap.empty() || heap.front().key > now) return std::nullopt;
  const Id id = heap.front().id;
  std::pop_heap(heap.begin(), heap.end(), kLater);
  heap.pop_back();
  return release(id);
}

}  // namespace vb
