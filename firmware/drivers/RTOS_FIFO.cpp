// The console FIFOs. Order matters in every operation: the ring publishes a
// byte only after storing it and frees a slot only after reading it, and the
// semaphore is signalled only after the index has moved, so the side woken by
// the signal always finds the index it was promised.
#include "drivers/RTOS_FIFO.h"

TxFifoType TxFifo;
Sema4Type TxRoomLeft;
RxFifoType RxFifo;
Sema4Type RxFifoAvailable;

void TxFifo_Init(void) {
  TxFifo.clear();
  OS_InitSemaphore(&TxRoomLeft, TxFifoType::CAPACITY);
}

// TxRoomLeft never exceeds the free slots, so the put after the wait cannot fail.
int TxFifo_Put(char data) {
  OS_Wait(&TxRoomLeft);
  return TxFifo.put(data) ? 1 : 0;
}

char TxFifo_Get(void) {
  char data;
  if (!TxFifo.get(data)) return 0;
  OS_Signal(&TxRoomLeft);
  return data;
}

uint32_t TxFifo_Size(void) { return TxFifo.count(); }

void RxFifo_Init(void) {
  RxFifo.clear();
  OS_InitSemaphore(&RxFifoAvailable, 0);
}

int RxFifo_Put(char data) {
  if (!RxFifo.put(data)) return 0;
  OS_Signal(&RxFifoAvailable);
  return 1;
}

// RxFifoAvailable counts the bytes stored, so after the wait a byte is there.
char RxFifo_Get(void) {
  OS_Wait(&RxFifoAvailable);
  char data = 0;
  RxFifo.get(data);
  return data;
}
