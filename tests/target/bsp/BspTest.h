// Measuring tools shared by the board-support tests: bus cycles counted by
// SysTick, simulated time read through semihosting, and an empty call to
// subtract the cost of a measurement.
#pragma once

#include <stdint.h>

namespace bsp {

// Start-up: SysTick counts bus cycles from its full 24-bit range, no interrupt.
void startCycleCounter();

// Bus cycles spent in fn(argument), the call included. fn is called through
// a pointer so that every function is measured by the same instructions.
uint32_t cyclesOf(void (*fn)(uint32_t), uint32_t argument);

// A function that returns at once: BX LR and nothing else.
extern "C" void emptyCall(uint32_t);

// Simulated time in nanoseconds since the board started (SYS_ELAPSED).
uint64_t elapsedNs();

// Busy-waits until the simulated time has reached `ms` milliseconds.
void waitUntilMs(uint32_t ms);

// Events recorded by interrupt tasks: the OS_Time of each and one value the
// task chooses. Events beyond CAPACITY are counted but not kept.
struct EventLog {
  static constexpr uint32_t CAPACITY = 8;
  volatile uint32_t count;
  volatile uint32_t time[CAPACITY];
  volatile uint32_t value[CAPACITY];

  void clear();
  void record(uint32_t value);  // interrupt task
  // Thread: enables interrupts, sleeps until `events` are recorded, disables them.
  void waitFor(uint32_t events);
  // Bus cycles from event i - 1 to event i.
  uint32_t interval(uint32_t i) const { return time[i] - time[i - 1]; }
};

// Start-up: the clock at 80 MHz (once per program), the ports powered, the
// time base running, and no timer or button interrupt armed.
void bootBoard();

// Stops TIMG7 and TIMG8 and disables and un-pends the IRQs of TIMG7, TIMG8,
// TIMG12 and GROUP1, with interrupts disabled.
void quietInterrupts();

}  // namespace bsp
