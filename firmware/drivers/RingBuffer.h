// A power-of-two ring buffer for one producer and one consumer that may run
// in different contexts (a thread and an interrupt handler). Indexes wrap by
// masking, and one slot always stays free, so a buffer of Size slots holds
// Size - 1 items and "empty" is simply putI == getI.
//
// Hand-over without a lock: the producer stores the item before it moves putI,
// the consumer reads the item before it moves getI; each index is written by
// one side only and is one aligned word. Slots are volatile so the compiler
// keeps each item access before the index store that publishes it.
#pragma once

#include <cstdint>

template <typename T, uint32_t Size>
struct RingBuffer {
  static_assert(Size >= 2 && (Size & (Size - 1)) == 0, "ring sizes are powers of two");

  static constexpr uint32_t MASK = Size - 1;
  static constexpr uint32_t CAPACITY = Size - 1;  // one slot stays free

  volatile uint32_t putI;  // slot the next put writes; producer only
  volatile uint32_t getI;  // slot the next get reads; consumer only
  volatile T slots[Size];

  // Either side, while the other is idle: empties the buffer.
  void clear() {
    getI = 0;
    putI = 0;
  }

  // Any context: items waiting, 0 to CAPACITY, right across the wrap.
  uint32_t count() const { return (putI - getI) & MASK; }
  bool isEmpty() const { return putI == getI; }
  bool isFull() const { return next(putI) == getI; }

  // Producer: stores `item` and returns true, or false (nothing changes) when full.
  bool put(T item) {
    const uint32_t after = next(putI);
    if (after == getI) return false;
    slots[putI] = item;
    putI = after;
    return true;
  }

  // Consumer: takes the oldest item into `item` and returns true, or false
  // (nothing changes) when empty.
  bool get(T& item) {
    const uint32_t at = getI;
    if (at == putI) return false;
    item = slots[at];
    getI = next(at);
    return true;
  }

  static constexpr uint32_t next(uint32_t index) { return (index + 1) & MASK; }
};
