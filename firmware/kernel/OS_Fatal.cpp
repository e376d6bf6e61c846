// The fatal stop. OS_Kill (the last thread has ended) and OS_Launch (a slice
// out of range) stop the system here; it calls back into neither.
#include "kernel/OS.h"
#include "kernel/OS_Internal.h"

// Any context. Kept out of line: the one place a debugger stops on.
[[gnu::noinline]] void stopSystem(void) {
  OSDisableInterrupts();
  for (;;) {
  }
}
