/*
 * Lets a kernel run end and hand control back to its caller. runKernel saves the main context in
 * kernelExit before launching, and leaveKernel jumps back to it from a thread, so it may only be
 * called while runKernel's frame is live. freshKernel must come before threads are added, since it
 * empties the table; runAsThread does the whole sequence for one body.
 */
#include "KernelTest.h"

#include <setjmp.h>

#include "mspm0g3507.h"

namespace kt {
namespace {

constexpr uint32_t ICSR_PENDSVCLR = 1u << 27;
constexpr uint32_t ICSR_PENDSTCLR = 1u << 25;

jmp_buf kernelExit;

void stopTicksAndSwitches() {
  SysTick->CTRL = 0;
  // SysTick is stopped first, so no new tick can pend after this clear; the zero bits written
  // leave the other pending states alone.
  SCB->ICSR = ICSR_PENDSVCLR | ICSR_PENDSTCLR;
  hw::irqDisable(TEST_IRQ);
  hw::irqClearPending(TEST_IRQ);
}

}  // namespace

Trace trace;

void freshKernel() {
  OSDisableInterrupts();
  stopTicksAndSwitches();
  resetThreadTable();
  trace.count = 0;
}

// The main stack below this frame is left alone while the kernel runs: every
// handler runs on the stack of the thread it interrupts.
void runKernel(uint32_t slice) {
  if (setjmp(kernelExit) == 0) OS_Launch(slice);
}

void leaveKernel() {
  OSDisableInterrupts();
  stopTicksAndSwitches();
  longjmp(kernelExit, 1);
}

void powerProfilingPort() {
  GPIOB->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  GPIOB->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
}

void yieldForever() {
  for (;;) OS_Suspend();
}

void Trace::add(uint32_t value) {
  const int32_t sr = StartCritical();
  // Beyond CAPACITY only the count grows: 70 events leave 64 items and a count of 70, so the loss
  // shows.
  if (count < CAPACITY) items[count] = value;
  count = count + 1;
  EndCritical(sr);
}

namespace {
void (*threadBody)();
void runBodyThenLeave() {
  threadBody();
  leaveKernel();
}
}  // namespace

void runAsThread(void (*body)()) {
  freshKernel();
  threadBody = body;
  OS_AddThread(runBodyThenLeave, STACKSIZE, 0);
  runKernel(QUIET_SLICE);
}

void armTestInterrupt() {
  hw::irqDisable(TEST_IRQ);
  hw::irqClearPending(TEST_IRQ);
  hw::irqSetPriority(TEST_IRQ, 1);
  hw::irqEnable(TEST_IRQ);
}

void raiseTestInterrupt() { hw::irqSetPending(TEST_IRQ); }

// Programs that raise the test interrupt define their own.
[[gnu::weak]] void testInterrupt() {}

uint32_t ringIds(uint32_t* ids) {
  uint32_t length = 0;
  const TCB_t* thread = RunPt;
  do {
    // `ids` needs room for MAXTHREADS entries, because a ring that never leads back to RunPt is
    // walked up to that bound.
    ids[length++] = thread->Id;
    thread = thread->Next;
  } while (thread != RunPt && length < MAXTHREADS);
  return length;
}

uint32_t slotWithId(uint32_t id) {
  for (uint32_t n = 0; n < MAXTHREADS; n++) {
    if (tcbs[n].Id == id) return n;
  }
  return MAXTHREADS;
}

bool interruptsEnabled() { return hw::readPrimask() == 0; }

}  // namespace kt

#include "startup/handlers.h"

void UART3_IRQHandler() { kt::testInterrupt(); }
