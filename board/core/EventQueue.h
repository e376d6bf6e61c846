// Events that peripherals and tests schedule on simulated time or on a retired
// instruction count. Each kind is a min-heap; ties run in scheduling order.
// Pending functions live in reused slots: scheduling and running an event
// allocates nothing once the queue has grown to the number pending at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vb {

class EventQueue {
 public:
  // Never 0: the scheduling order in the high bits, the slot in the low ones.
  using Id = uint64_t;
  using Fn = std::function<void()>;

  Id at_time(uint64_t time, Fn fn) { return add(by_time_, time, std::move(fn)); }
  Id at_instruction(uint64_t count, Fn fn) { return add(by_count_, count, std::move(fn)); }
  // Does nothing if the event has run or was cancelled already.
  void cancel(Id id);

  std::optional<uint64_t> next_time() { return next(by_time_); }
  std::optional<uint64_t> next_instruction() { return next(by_count_); }
  // Removes and returns the earliest event whose key is <= `now`, if any.
  std::optional<Fn> pop_time_due(uint64_t now) { return pop_due(by_time_, now); }
  std::optional<Fn> pop_instruction_due(uint64_t count) { return pop_due(by_count_, count); }

 private:
  static constexpr unsigned kSlotBits = 20;
  static constexpr Id kSlotMask = (Id(1) << kSlotBits) - 1;

  struct Entry {
    uint64_t key;
    Id id;  // its high bits are the scheduling order
    bool operator>(const Entry& o) const { return key != o.key ? key > o.key : id > o.id; }
  };
  using Heap = std::vector<Entry>;
  struct Slot {
    Fn fn;
    Id id = 0;  // the pending event's, 0 while free
  };

  Id add(Heap& heap, uint64_t key, Fn fn);
  std::optional<uint64_t> next(Heap& heap);
  std::optional<Fn> pop_due(Heap& heap, uint64_t now);
  void drop_cancelled(Heap& heap);
  bool pending(Id id) const { return slots_[id & kSlotMask].id == id; }
  Fn release(Id id);

  Heap by_time_, by_count_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_slots_;
  uint64_t next_order_ = 1;
};

}  // namespace vb
