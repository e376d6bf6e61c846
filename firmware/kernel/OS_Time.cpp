// The time base: TIMG12 counts down from 0xFFFFFFFF at the bus clock, so its
// complement counts bus cycles up from 0.
#include "kernel/OS.h"
#include "mspm0g3507.h"

// Any context: a single read of the counter, no lock.
uint32_t OS_Time(void) { return ~TIMG12->COUNTERREGS.CTR; }
