// The few semihosting calls an on-board test needs: BKPT 0xAB with the
// operation in R0 and its argument in R1, the result back in R0.
#pragma once

#include <stdint.h>

namespace boardtest::semihost {

enum Operation : uint32_t {
  kWrite0 = 0x04,        // R1: a NUL-terminated string
  kExit = 0x18,          // R1: the reason code itself
  kExitExtended = 0x20,  // R1: {reason, status}
};

constexpr uint32_t kApplicationExit = 0x20026;
constexpr uint32_t kRunTimeErrorUnknown = 0x20023;

inline uint32_t call(uint32_t operation, const void* argument) {
  register uint32_t r0 asm("r0") = operation;
  register const void* r1 asm("r1") = argument;
  asm volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

inline uint32_t call(uint32_t operation, uint32_t argument) {
  return call(operation, reinterpret_cast<const void*>(argument));
}

inline void write(const char* text) { call(kWrite0, text); }

// Ends the program with a status. Falls back to the plain exit call (which
// carries no status) where the extended one is not served.
[[noreturn]] inline void exit(int status) {
  const uint32_t block[2] = {kApplicationExit, static_cast<uint32_t>(status)};
  call(kExitExtended, block);
  call(kExit, status == 0 ? kApplicationExit : kRunTimeErrorUnknown);
  for (;;) {
  }
}

}  // namespace boardtest::semihost
