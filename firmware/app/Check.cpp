// The flash checksum of the background thread.
#include <cstdint>

#include "app/TestProgram.h"

namespace {

// The word at `address`. Flash starts at address 0, so the pointer may be
// null; the empty asm hides its value from the compiler, which could
// otherwise treat a read of address 0 as undefined.
uint32_t readWord(uintptr_t address) {
  const volatile uint32_t* word = reinterpret_cast<const volatile uint32_t*>(address);
  __asm volatile("" : "+r"(word));
  return *word;
}

}  // namespace

uint32_t Check(uint32_t start, uint32_t end) {
  uint32_t sum = 0;
  for (uint32_t pt = start; pt < end; pt += 4) sum += readWord(pt);
  return sum;
}
