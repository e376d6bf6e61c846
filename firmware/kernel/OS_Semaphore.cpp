// Spinning semaphores: a thread that finds no unit gives up its slice and
// tests again when next chosen; it never leaves the rotation.
#include "kernel/OS.h"

// Start-up: no lock.
void OS_InitSemaphore(Sema4Type* semaPt, int32_t value) { semaPt->Value = value; }

// Thread only; the test that ends the wait and the decrement share one
// interrupts-disabled stretch. Returns with interrupts enabled.
void OS_Wait(Sema4Type* semaPt) {
  OSDisableInterrupts();
  while (semaPt->Value <= 0) {
    OSEnableInterrupts();
    OS_Suspend();
    OSDisableInterrupts();
  }
  semaPt->Value = semaPt->Value - 1;
  OSEnableInterrupts();
}

// Any context: keeps the caller's interrupt mask; never switches threads.
void OS_Signal(Sema4Type* semaPt) {
  const int32_t sr = StartCritical();
  semaPt->Value = semaPt->Value + 1;
  EndCritical(sr);
}

// Thread only.
void OS_bWait(Sema4Type* semaPt) { OS_Wait(semaPt); }

// Any context: a single store, no lock.
void OS_bSignal(Sema4Type* semaPt) { semaPt->Value = 1; }
