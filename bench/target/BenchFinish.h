// How a benchmark program ends: after its fixed amount of work it calls
// bench_finish(), which each build variant defines (the microbit variant also
// reports QEMU's instruction count first). Both end with semihosting SYS_EXIT.
#pragma once

#include <cstdint>

extern "C" [[noreturn]] void bench_finish();

// SYS_EXIT with reason ADP_Stopped_ApplicationExit: a clean exit, status 0.
[[noreturn]] inline void semihosting_exit() {
  register uint32_t operation asm("r0") = 0x18;
  register uint32_t reason asm("r1") = 0x20026;
  asm volatile("bkpt 0xAB" : : "r"(operation), "r"(reason) : "memory");
  for (;;) {
  }
}
