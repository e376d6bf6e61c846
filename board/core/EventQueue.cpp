#include "core/EventQueue.h"

#include <algorithm>

namespace vb {

namespace {
constexpr auto kLater = [](const auto& a, const auto& b) { return a > b; };
}

EventQueue::Id EventQueue::add(Heap& heap, uint64_t key, Fn fn) {
  Id id = next_id_++;
  fns_.emplace(id, std::move(fn));
  heap.push_back({key, id});
  std::push_heap(heap.begin(), heap.end(), kLater);
  return id;
}

void EventQueue::drop_cancelled(Heap& heap) {
  while (!heap.empty() && !fns_.contains(heap.front().id)) {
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
  Id id = heap.front().id;
  std::pop_heap(heap.begin(), heap.end(), kLater);
  heap.pop_back();
  auto it = fns_.find(id);
  Fn fn = std::move(it->second);
  fns_.erase(it);
  return fn;
}

}  // namespace vb
