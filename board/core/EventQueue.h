// Events that peripherals and tests schedule on simulated time or on a retired
// instruction count. Each kind is a min-heap; ties run in scheduling order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vb {

class EventQueue {
 public:
  using Id = uint64_t;
  using Fn = std::function<void()>;

  Id at_time(uint64_t time, Fn fn) { return add(by_time_, time, std::move(fn)); }
  Id at_instruction(uint64_t count, Fn fn) { return add(by_count_, count, std::move(fn)); }
  void cancel(Id id) { fns_.erase(id); }

  std::optional<uint64_t> next_time() { return next(by_time_); }
  std::optional<uint64_t> next_instruction() { return next(by_count_); }
  // Removes and returns the earliest event whose key is <= `now`, if any.
  std::optional<Fn> pop_time_due(uint64_t now) { return pop_due(by_time_, now); }
  std::optional<Fn> pop_instruction_due(uint64_t count) { return pop_due(by_count_, count); }

 private:
  struct Entry {
    uint64_t key;
    Id id;  // also the scheduling order
    bool operator>(const Entry& o) const { return key != o.key ? key > o.key : id > o.id; }
  };
  using Heap = std::vector<Entry>;

  Id add(Heap& heap, uint64_t key, Fn fn);
  std::optional<uint64_t> next(Heap& heap);
  std::optional<Fn> pop_due(Heap& heap, uint64_t now);
  void drop_cancelled(Heap& heap);

  Heap by_time_, by_count_;
  std::unordered_map<Id, Fn> fns_;
  Id next_id_ = 1;
};

}  // namespace vb
