// Reset entry and the run-time start: main stack pointer, initialised data,
// zeroed data, static constructors, then main. Nothing here reads .data or
// .bss before they are set up.
#include "startup/handlers.h"

#include <cstdint>

// Symbols defined by the linker script.
extern "C" {
extern std::uint32_t __data_load__[];
extern std::uint32_t __data_start__[];
extern std::uint32_t __data_end__[];
extern std::uint32_t __bss_start__[];
extern std::uint32_t __bss_end__[];

using Constructor = void (*)();
extern Constructor __preinit_array_start[];
extern Constructor __preinit_array_end[];
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];

void initialiseRuntime();
}

namespace {

void copyInitialisedData() {
  const std::uint32_t* from = __data_load__;
  for (std::uint32_t* to = __data_start__; to < __data_end__; ++to, ++from) *to = *from;
}

void zeroUninitialisedData() {
  for (std::uint32_t* word = __bss_start__; word < __bss_end__; ++word) *word = 0;
}

void runConstructors(Constructor* first, Constructor* last) {
  for (Constructor* entry = first; entry < last; ++entry) (*entry)();
}

}  // namespace

// The C library's exit path (newlib's __libc_fini_array) calls _fini after
// the .fini_array entries; the language run-time start normally supplies it
// and this start-up replaces that one. Static constructors need no _init:
// initialiseRuntime runs .init_array itself.
extern "C" [[gnu::weak]] void _fini() {}

// Called from Reset_Handler on the main stack.
extern "C" void initialiseRuntime() {
  copyInitialisedData();
  zeroUninitialisedData();
  runConstructors(__preinit_array_start, __preinit_array_end);
  runConstructors(__init_array_start, __init_array_end);
}

// Sets MSP even though the core loaded it from word 0 (a debugger may start
// here with any SP), prepares RAM and calls main; parks if main returns.
extern "C" [[gnu::naked]] void Reset_Handler() {
  __asm volatile(
      "   ldr   r0, =__stack_top  \n"
      "   mov   sp, r0            \n"
      "   bl    initialiseRuntime \n"
      "   bl    main              \n"
      "1: b     1b                \n"
      "   .ltorg                  \n");
}
