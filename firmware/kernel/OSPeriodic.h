// Tasks the kernel runs inside interrupt handlers — up to two periodic tasks
// on TIMG7 and TIMG8 and one task per falling edge of PB21 (button S2) — the
// millisecond count of the first periodic timer, the bus-cycle time
// differences, and the jitter records the application fills and reports.
//
// Calling contexts as in kernel/OS.h. C linkage: the vector table and the
// board's tests refer to these names.
#pragma once

#include <cstdint>

#include "kernel/OS.h"

extern "C" {

// ---- Task slots ---------------------------------------------------------------

// Does nothing; marks a free task slot.
void dummy(void);

extern void (*PeriodicTask1)(void);  // run by TIMG7 on each zero event
extern void (*PeriodicTask2)(void);  // run by TIMG8 on each zero event
extern void (*S2Task)(void);         // run on each falling edge of PB21

// Start-up: adds `task` with a period of `period` us (1 to 65535; only the
// low 16 bits reach the timer) at interrupt priority 0 or 1. The first call
// takes TIMG7, every later one (re)arms TIMG8. Returns 1, or 0 for a null
// task or a priority above 1, in which case nothing changes.
int OS_AddPeriodicThread(void (*task)(void), uint32_t period, uint32_t priority);

// Start-up: runs `task` at interrupt priority 0 or 1 on every falling edge of
// PB21. Returns 1, or 0 for a null task or a priority of 2 or more.
int OS_AddS2Task(void (*task)(void), uint32_t priority);

// Start-up, interrupts disabled: the part of OS_Init that frees both periodic
// slots and the button slot and clears the jitter records.
void resetPeriodicTasks(void);

// ---- Time ---------------------------------------------------------------------

// Any context: stop - start in bus cycles, right across a wrap of OS_Time.
uint32_t OS_TimeDifference(uint32_t start, uint32_t stop);

// Zero events of TIMG7 since the last OS_ClearMsTime (milliseconds at the
// 1000 us period). Incremented only by TIMG7_IRQHandler.
extern volatile uint32_t TimeMs;

uint32_t OS_MsTime(void);   // any context: TimeMs
void OS_ClearMsTime(void);  // any context: TimeMs <- 0, one store

// ---- Jitter records -------------------------------------------------------------

inline constexpr uint32_t JitterSize = 64;  // bins of each histogram

// Filled by the first periodic task, the second pair by none; cleared only by
// resetPeriodicTasks.
extern uint32_t JitterHistogram[JitterSize];
extern uint32_t JitterHistogram2[JitterSize];
extern volatile int32_t MaxJitter;
extern volatile uint32_t MaxJitter2;

// ---- Handlers -------------------------------------------------------------------

void TIMG7_IRQHandler(void);   // IRQ 20: PB27 toggle, TimeMs, PeriodicTask1
void TIMG8_IRQHandler(void);   // IRQ 2: PB26 toggle, PeriodicTask2
void GROUP1_IRQHandler(void);  // IRQ 1: S2Task on a PB21 edge

}  // extern "C"
