// Running the kernel inside a BOARD_TEST. Each test starts from a fresh
// thread table, launches, and gets control back when one of its threads calls
// leaveKernel(); the harness then goes on with the next test.
#pragma once

#include <stdint.h>

#include "BoardTest.h"
#include "kernel/OS.h"
#include "kernel/OS_Internal.h"

namespace kt {

// A slice so long that cooperative scenarios (threads that give up their
// slices) finish before the first tick.
inline constexpr uint32_t QUIET_SLICE = 1048575;

// Start-up context: interrupts disabled, SysTick stopped, no switch pending,
// an empty thread table and an empty trace.
void freshKernel();

// Start-up context: OS_Launch(slice); returns once a thread calls leaveKernel,
// with interrupts disabled and SysTick stopped.
void runKernel(uint32_t slice);

// Thread: ends the kernel run and returns from runKernel.
[[noreturn]] void leaveKernel();

// Start-up: powers GPIOB, whose PB22 the tick handler toggles. Programs in
// which the tick comes call it before OS_Launch.
void powerProfilingPort();

// A thread body that keeps one thread runnable and gives up every slice.
void yieldForever();

// Events recorded by threads and handlers, in order.
struct Trace {
  static constexpr uint32_t CAPACITY = 64;
  volatile uint32_t items[CAPACITY];
  volatile uint32_t count;

  void add(uint32_t value);  // any context; drops events beyond CAPACITY
};
extern Trace trace;

// Start-up context: runs `body` as the only thread; it returns into leaveKernel.
void runAsThread(void (*body)());

// The test's own interrupt: IRQ 3 (UART3, unused by the firmware), at
// priority 1 like the button's. The test program defines testInterrupt().
inline constexpr unsigned TEST_IRQ = 3;
void armTestInterrupt();     // start-up: priority 1, enabled, not pending
void raiseTestInterrupt();   // any context: pends it

// Identifiers around the ring from RunPt, at most MAXTHREADS of them.
uint32_t ringIds(uint32_t* ids);

// The slot number of a thread control block.
inline uint32_t slotOf(const TCB_t* thread) { return static_cast<uint32_t>(thread - tcbs); }

// The slot whose Id is `id`, or MAXTHREADS if there is none.
uint32_t slotWithId(uint32_t id);

bool interruptsEnabled();

// A kernel field read from memory each time: another thread or the tick may
// have changed it since the last look.
inline uint32_t fresh(const uint32_t& field) { return *static_cast<const volatile uint32_t*>(&field); }

// The test program's handler body for TEST_IRQ.
void testInterrupt();

}  // namespace kt

// Checks the trace against a list of values, item by item.
#define CHECK_TRACE(...)                                                         \
  do {                                                                           \
    static const uint32_t expected_[] = {__VA_ARGS__};                           \
    constexpr uint32_t length_ = sizeof expected_ / sizeof expected_[0];         \
    CHECK_EQ(kt::trace.count, length_);                                          \
    for (uint32_t i_ = 0; i_ < length_ && i_ < kt::trace.count; i_++)            \
      CHECK_EQ(kt::trace.items[i_], expected_[i_]);                              \
  } while (0)
