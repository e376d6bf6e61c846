// The kernel FIFO: words from one producer (normally an interrupt handler) to
// one consumer thread. Lock-free: each pointer has a single writer, the word
// is stored before PutPt moves and read before GetPt moves (the storage and
// both pointers are volatile, so the compiler keeps that order), and
// FifoAvailable counts the stored words.
#include "kernel/OS.h"

volatile uint32_t Fifo[FIFOSTORAGE];
uint32_t FifoSize;
volatile uint32_t* volatile PutPt;
volatile uint32_t* volatile GetPt;
Sema4Type FifoAvailable;

namespace {

constexpr uint32_t FIFO_MIN_SIZE = 4;

// The word after `slot`, wrapping from Fifo[FifoSize] back to Fifo[0].
volatile uint32_t* advance(volatile uint32_t* slot) {
  volatile uint32_t* const next = slot + 1;
  return next == &Fifo[FifoSize] ? &Fifo[0] : next;
}

}  // namespace

// Start-up: empties the FIFO; sizes outside 4..256 give 256.
void OS_Fifo_Init(uint32_t size) {
  GetPt = &Fifo[0];
  PutPt = &Fifo[0];
  FifoSize = (size >= FIFO_MIN_SIZE && size <= FIFOSTORAGE) ? size : FIFOSTORAGE;
  OS_InitSemaphore(&FifoAvailable, 0);
}

// The producer, any context; never waits. One slot always stays free.
int OS_Fifo_Put(uint32_t data) {
  volatile uint32_t* const candidate = advance(PutPt);
  if (candidate == GetPt) return 0;
  *PutPt = data;
  PutPt = candidate;
  OS_Signal(&FifoAvailable);
  return 1;
}

// The consumer thread; waits while the FIFO is empty.
uint32_t OS_Fifo_Get(void) {
  OS_Wait(&FifoAvailable);
  volatile uint32_t* const slot = GetPt;
  const uint32_t data = *slot;
  GetPt = advance(slot);
  return data;
}
