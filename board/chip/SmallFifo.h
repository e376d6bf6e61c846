// A hardware FIFO of a fixed depth, kept in place: the few calls the models
// make of a queue, without a queue's allocations.
#pragma once

#include <array>
#include <cstddef>

namespace vb {

template <typename T, std::size_t kDepth>
class SmallFifo {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // Callers check the room and the contents first, as a FIFO's flags do.
  void push_back(T value) {
    slots_[(head_ + count_) % kDepth] = value;
    ++count_;
  }
  T front() const { return slots_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) % kDepth;
    --count_;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<T, kDepth> slots_{};
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace vb
