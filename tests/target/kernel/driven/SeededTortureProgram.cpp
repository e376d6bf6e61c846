// The seeded torture program: ten threads at most, each taking random steps
// from its own generator (seeded from `scenario`): adding workers, ending,
// sleeping, yielding, taking and giving back units of a semaphore, and moving
// numbered values through the kernel FIFO and the mailbox; while SysTick ends
// short slices and a priority-1 interrupt (TIMG12, re-armed at a random delay
// each time) adds a worker, signals the semaphore and now and then raises the
// tick itself. Before every step a thread checks, with interrupts disabled:
//
//   the ring holds exactly the slots in use and NumThread counts them
//   the Ids in use are distinct
//   every runnable thread has taken a step within a bounded number of steps
//   every thread's saved stack pointer lies in its row and every guard word
//   is intact
//   the semaphore's units are conserved
//
// and the receivers check that every value arrives once and in order. The
// first broken check stops the program in tortureFailed with its code in
// `failure`; the host counts the switches, ends the run, and re-checks the
// kernel's tables from outside.
#include "Driven.h"
#include "KernelTest.h"
#include "Clock.h"
#include "mspm0g3507.h"
#include "startup/handlers.h"

enum Failure : uint32_t {
  NONE = 0, RING_OPEN, DEAD_IN_RING, THREAD_COUNT, DUPLICATE_ID, STARVED, STACK_OUTSIDE_ROW,
  GUARD_BROKEN, UNITS_LOST, FIFO_ORDER, MAILBOX_ORDER
};

volatile uint32_t failure;       // the first broken check
volatile uint32_t longestGap;    // the most steps others took between two of one thread's
volatile uint32_t failureSlot;   // the slot it concerns, where there is one
volatile uint32_t steps;         // steps taken by all threads
volatile uint32_t fifoReceived, mailReceived, threadsAdded, threadsEnded, handlerRuns;
volatile uint32_t addsInFlight;  // threads inside OS_AddThread: a claimed slot may lie outside the ring

extern "C" [[gnu::noinline]] void tortureFailed(void) {
  OSDisableInterrupts();
  for (;;) asm volatile("");
}

namespace {

constexpr uint32_t TORTURE_SLICE = 7200;
constexpr uint32_t UNITS = 3;
// Steps by others between two steps of one runnable thread: each other thread
// has at most one turn meanwhile, a slice holds at most a dozen steps.
constexpr uint32_t STARVATION_STEPS = 16 * MAXTHREADS;
constexpr uint32_t FIRST_WORKERS = 6;
constexpr uint32_t FIFO_WORDS = 8;
constexpr uint32_t SHORTEST_DELAY = 300, DELAY_SPAN = 8192;  // the interrupt's, in bus cycles
constexpr uint32_t POWER_UP_CYCLES = 24;
constexpr uint32_t ROW_BYTES = STACKSIZE * 4, CONTEXT_BYTES = 64;

Sema4Type units;
uint32_t held[MAXTHREADS];        // units each slot's thread holds
volatile uint32_t unitsConsumed;  // units taken by threads that ended holding them
volatile uint32_t handlerSignals;
uint32_t lastStep[MAXTHREADS];    // `steps` at each slot's latest step
bool exempt[MAXTHREADS];          // sleeping, waiting, or not started yet: may not take steps
bool taking[MAXTHREADS];          // inside takeUnit
uint32_t fifoNext = 1, mailNext = 1;
uint32_t handlerLcg;

// ---- Random numbers -----------------------------------------------------------

uint32_t nextRandom(uint32_t& lcg) {
  lcg = lcg * 1664525u + 1013904223u;
  return lcg >> 8;
}

uint32_t mySlot() { return kt::slotOf(RunPt); }

// ---- Checks (interrupts disabled) -------------------------------------------------

void fail(Failure code, uint32_t slot) {
  if (failure == NONE) {
    failure = code;
    failureSlot = slot;
  }
  tortureFailed();
}

uint32_t slotsInUse() {
  uint32_t inUse = 0;
  for (uint32_t n = 0; n < MAXTHREADS; n++) {
    if (tcbs[n].Id == 0) continue;
    inUse++;
    for (uint32_t m = 0; m < n; m++)
      if (tcbs[m].Id == tcbs[n].Id) fail(DUPLICATE_ID, n);
  }
  return inUse;
}

void checkRing() {
  const uint32_t inUse = slotsInUse();
  uint32_t length = 0;
  const TCB_t* thread = RunPt;
  do {
    if (thread->Id == 0) fail(DEAD_IN_RING, kt::slotOf(thread));
    length++;
    thread = thread->Next;
  } while (thread != RunPt && length <= MAXTHREADS);
  if (thread != RunPt) fail(RING_OPEN, mySlot());
  if (length != NumThread || inUse < length || inUse - length > addsInFlight) fail(THREAD_COUNT, length);
}

void checkStacks() {
  const uint32_t running = mySlot();
  for (uint32_t n = 0; n < MAXTHREADS; n++) {
    if (stacks[n][0] != static_cast<int32_t>(os::STACK_GUARD)) fail(GUARD_BROKEN, n);
    if (tcbs[n].Id == 0 || n == running) continue;
    const uint32_t row = reinterpret_cast<uint32_t>(stacks[n]);
    const uint32_t saved = reinterpret_cast<uint32_t>(tcbs[n].stackPointer);
    if (saved < row || saved + CONTEXT_BYTES > row + ROW_BYTES) fail(STACK_OUTSIDE_ROW, n);
  }
  uint32_t sp;
  asm volatile("mov %0, sp" : "=r"(sp));
  const uint32_t row = reinterpret_cast<uint32_t>(stacks[running]);
  if (sp < row || sp >= row + ROW_BYTES) fail(STACK_OUTSIDE_ROW, running);
}

void checkProgress() {
  for (uint32_t n = 0; n < MAXTHREADS; n++) {
    if (tcbs[n].Id == 0 || exempt[n] || tcbs[n].Sleep != 0) continue;
    const uint32_t gap = steps - lastStep[n];
    if (gap > longestGap) longestGap = gap;
    if (gap > STARVATION_STEPS) fail(STARVED, n);
  }
}

// A taker may have its unit out of the semaphore but not yet counted as held.
void checkUnits() {
  int32_t total = units.Value + static_cast<int32_t>(unitsConsumed);
  int32_t takers = 0;
  for (uint32_t n = 0; n < MAXTHREADS; n++) {
    total += static_cast<int32_t>(held[n]);
    takers += taking[n];
  }
  const int32_t issued = static_cast<int32_t>(UNITS + handlerSignals);
  if (units.Value < 0 || total > issued || total + takers < issued) fail(UNITS_LOST, mySlot());
}

// Thread: every check, then the step is counted.
void checkedStep() {
  const int32_t sr = StartCritical();
  checkRing();
  checkStacks();
  checkProgress();
  checkUnits();
  steps = steps + 1;
  lastStep[mySlot()] = steps;
  EndCritical(sr);
}

// ---- Steps -----------------------------------------------------------------------

void worker();

void addLocked(volatile uint32_t& counter, int32_t by) {
  const int32_t sr = StartCritical();
  counter = counter + by;
  EndCritical(sr);
}

// Thread or handler. The new thread's slot stays exempt until it runs.
void addWorker() {
  addLocked(addsInFlight, 1);
  if (OS_AddThread(worker, 128, 0)) addLocked(threadsAdded, 1);
  addLocked(addsInFlight, -1);
}

// Sleeping or waiting threads take no steps meanwhile.
void setExempt(bool value) {
  const int32_t sr = StartCritical();
  exempt[mySlot()] = value;
  lastStep[mySlot()] = steps;
  EndCritical(sr);
}

// 0 ms gives up the slice; 1 ms is 11 slices.
void sleepMs(uint32_t ms) {
  setExempt(true);
  OS_Sleep(ms);
  setExempt(false);
}

void takeUnit() {
  setExempt(true);
  taking[mySlot()] = true;
  OS_Wait(&units);
  const int32_t sr = StartCritical();
  held[mySlot()]++;
  taking[mySlot()] = false;
  EndCritical(sr);
  setExempt(false);
}

void giveUnit() {
  const int32_t sr = StartCritical();
  if (held[mySlot()] != 0) {
    held[mySlot()]--;
    OS_Signal(&units);
  }
  EndCritical(sr);
}

// The slot stays exempt for its next thread until that one runs.
void endThread() {
  OSDisableInterrupts();
  unitsConsumed = unitsConsumed + held[mySlot()];
  held[mySlot()] = 0;
  exempt[mySlot()] = true;
  threadsEnded = threadsEnded + 1;
  OSEnableInterrupts();
  OS_Kill();
}

// One random step that any thread may take; `mayEnd` for workers.
void commonStep(uint32_t& lcg, bool mayEnd) {
  switch (nextRandom(lcg) % 8) {
    case 0:
      addWorker();
      break;
    case 1:
      if (mayEnd && NumThread > FIRST_WORKERS) endThread();
      break;
    case 2:
      sleepMs(nextRandom(lcg) % 3);
      break;
    case 3:
      if (held[mySlot()] == 0) takeUnit();
      break;
    case 4:
      giveUnit();
      break;
    default:
      OS_Suspend();
      break;
  }
}

uint32_t seedFor(uint32_t role) { return scenario * 2654435761u + role * 40503u + ThreadId; }

void worker() {
  uint32_t lcg = seedFor(0);
  setExempt(false);
  for (;;) {
    checkedStep();
    commonStep(lcg, true);
  }
}

void fifoProducer() {
  uint32_t lcg = seedFor(1);
  for (;;) {
    checkedStep();
    if (nextRandom(lcg) % 2 == 0) {
      if (OS_Fifo_Put(fifoNext)) fifoNext++;
    } else {
      commonStep(lcg, false);
    }
  }
}

// On half of its steps, waits for the next value from `get`: 1, 2, 3, ... in
// order, or the run fails with `outOfOrder`.
[[noreturn]] void receiveInOrder(uint32_t seed, uint32_t (*get)(), Failure outOfOrder, volatile uint32_t& received) {
  uint32_t lcg = seedFor(seed);
  uint32_t expected = 1;
  for (;;) {
    checkedStep();
    if (nextRandom(lcg) % 2 == 0) {
      setExempt(true);
      const uint32_t value = get();
      setExempt(false);
      if (value != expected) fail(outOfOrder, value);
      expected++;
      received = received + 1;
    } else {
      commonStep(lcg, false);
    }
  }
}

void fifoConsumer() { receiveInOrder(2, OS_Fifo_Get, FIFO_ORDER, fifoReceived); }

void mailSender() {
  uint32_t lcg = seedFor(3);
  for (;;) {
    checkedStep();
    if (nextRandom(lcg) % 2 == 0) {
      setExempt(true);
      OS_MailBox_Send(mailNext++);
      setExempt(false);
    } else {
      commonStep(lcg, false);
    }
  }
}

void mailReceiver() { receiveInOrder(4, OS_MailBox_Recv, MAILBOX_ORDER, mailReceived); }

// ---- The interrupt -----------------------------------------------------------------

void armInterruptAfter(uint32_t cycles) {
  TIMG12->COUNTERREGS.CTRCTL = 0;  // stopped; one-shot, down, loads LOAD on enable
  TIMG12->COUNTERREGS.LOAD = cycles;
  TIMG12->COUNTERREGS.CTRCTL = hw::timg::CTRCTL_EN;
}

void startInterrupt() {
  TIMG12->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  TIMG12->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  Clock_Delay(POWER_UP_CYCLES);
  TIMG12->CLKSEL = hw::CLKSEL_BUSCLK;
  TIMG12->COMMONREGS.CCLKCTL = hw::timg::CCLKCTL_CLKEN;
  TIMG12->CPU_INT.IMASK = hw::timg::INT_ZERO;
  hw::irqSetPriority(hw::irq::TIMG12, 1);
  hw::irqEnable(hw::irq::TIMG12);
  armInterruptAfter(SHORTEST_DELAY);
}

}  // namespace

// Priority 1, like the button task: adds a worker, signals, sometimes ends the
// slice at once.
void TIMG12_IRQHandler() {
  (void)TIMG12->CPU_INT.IIDX;
  handlerRuns = handlerRuns + 1;
  const uint32_t choice = nextRandom(handlerLcg);
  if (choice % 4 == 0) addWorker();
  if (choice % 3 == 0) {
    const int32_t sr = StartCritical();
    handlerSignals = handlerSignals + 1;
    OS_Signal(&units);
    EndCritical(sr);
  }
  if (choice % 5 == 0) SCB->ICSR = hw::scb::ICSR_PENDSTSET;
  armInterruptAfter(SHORTEST_DELAY + nextRandom(handlerLcg) % DELAY_SPAN);
}

int main() {
  kt::freshKernel();
  kt::powerProfilingPort();
  handlerLcg = scenario ^ 0x5EED5EEDu;
  OS_InitSemaphore(&units, UNITS);
  OS_Fifo_Init(FIFO_WORDS);
  OS_MailBox_Init();
  OS_AddThread(fifoProducer, 128, 0);
  OS_AddThread(fifoConsumer, 128, 0);
  OS_AddThread(mailSender, 128, 0);
  OS_AddThread(mailReceiver, 128, 0);
  for (uint32_t n = 0; n < FIRST_WORKERS; n++) OS_AddThread(worker, 128, 0);
  startInterrupt();
  OS_Launch(TORTURE_SLICE);
}
