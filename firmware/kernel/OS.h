// The kernel: up to ten threads in a fixed pool, round-robin preemption with
// a SysTick time slice, spinning semaphores, one FIFO of words from interrupts
// to a thread, one mailbox between threads, the bus-cycle time base and the
// supervisor-call gate.
//
// Calling contexts: "thread" is Thread mode after OS_Launch, "handler" any
// interrupt handler, "start-up" the code before OS_Launch (interrupts disabled).
// Everything has C linkage: assembly, the vector table and the gate refer to it.
#pragma once

#include <cstdint>

extern "C" {

// ---- Types -----------------------------------------------------------------

// A semaphore: counting (OS_Wait/OS_Signal) or binary (OS_bWait/OS_bSignal).
struct Sema4 {
  volatile int32_t Value;  // units available; negative only through OS_InitSemaphore
};
typedef struct Sema4 Sema4Type;

// A thread control block; fields in the order assembly and tests rely on.
struct TCB {
  int32_t* stackPointer;  // lowest word of the saved context while not running
  uint32_t Id;            // 0: free slot; otherwise the thread's identifier
  struct TCB* Next;       // next thread in the ring
  int32_t Priority;       // stored, never read
  Sema4Type* BlockPt;     // always null: waits spin instead of blocking
  uint32_t Sleep;         // ticks left to sleep; 0xFFFFFFFF once the thread ends
  uint32_t Pid;           // unused
};
typedef struct TCB TCB_t;

// ---- Thread table ----------------------------------------------------------

inline constexpr uint32_t MAXTHREADS = 10;   // slots in the pool
inline constexpr uint32_t STACKSIZE = 128;   // words per thread stack

extern TCB_t tcbs[MAXTHREADS];
extern int32_t stacks[MAXTHREADS][STACKSIZE];
extern TCB_t* RunPt;         // the running thread
extern TCB_t* NextThreadPt;  // the thread the context switch resumes
extern uint32_t NumThread;   // threads in the ring
extern uint32_t ThreadId;    // the last identifier handed out
extern TCB_t* previousPt;    // OS_Kill's working pointers
extern TCB_t* nextPt;

// Start-up, thread or handler: adds `task` as a new thread just before the
// running one in the ring. stackSize is ignored (every thread has 128 words).
// Returns 1, or 0 when all ten slots are in use.
int OS_AddThread(void (*task)(void), uint32_t stackSize, uint32_t priority);

// Thread or handler: the identifier of the running (or interrupted) thread.
uint32_t OS_Id(void);

// ---- Scheduling --------------------------------------------------------------

// Start-up, interrupts disabled, at least one thread added: starts SysTick with
// a slice of theTimeSlice bus cycles (7200 to 1048575; otherwise stops here)
// and runs the first thread.
[[noreturn]] void OS_Launch(uint32_t theTimeSlice);

// Thread: gives up the rest of the slice; returns when chosen again.
void OS_Suspend(void);

// Thread: sleeps sleepTime ms (at most 53687), counted in whole slices.
void OS_Sleep(uint32_t sleepTime);

// Thread: ends the running thread. Also the return address of every task.
[[noreturn]] void OS_Kill(void);

// PendSV (the tick handler makes the same choice in assembly), interrupts
// enabled: NextThreadPt <- the first runnable thread after
// RunPt in the ring (RunPt itself last). Returns 0 when none is runnable.
int Scheduler(void);

// Any context: pends the context switch (PendSV), which chooses the thread it resumes.
void ContextSwitch(void);

[[noreturn]] void StartOS(void);  // OS_Launch: resumes the first thread, RunPt
void SysTick_Handler(void);       // priority 2: ends each slice, pends the switch
void PendSV_Handler(void);        // priority 3: switches threads, the only place stacks are switched

// ---- Critical sections and semaphores ----------------------------------------

void OSDisableInterrupts(void);  // any context
void OSEnableInterrupts(void);   // any context; unconditional
int32_t StartCritical(void);     // any context: returns the old PRIMASK, disables
void EndCritical(int32_t sr);    // any context: restores the PRIMASK saved

void OS_InitSemaphore(Sema4Type* semaPt, int32_t value);  // start-up
void OS_Wait(Sema4Type* semaPt);     // thread; returns with interrupts enabled
void OS_Signal(Sema4Type* semaPt);   // any context
void OS_bWait(Sema4Type* semaPt);    // thread
void OS_bSignal(Sema4Type* semaPt);  // any context: Value <- 1

// ---- FIFO and mailbox ----------------------------------------------------------

inline constexpr uint32_t FIFOSTORAGE = 256;  // words of Fifo; FifoSize of them used

extern volatile uint32_t Fifo[FIFOSTORAGE];  // volatile: the producer may be a handler
extern uint32_t FifoSize;
extern volatile uint32_t* volatile PutPt;
extern volatile uint32_t* volatile GetPt;
extern Sema4Type FifoAvailable;

void OS_Fifo_Init(uint32_t size);  // start-up: 4 to 256 words, anything else 256
int OS_Fifo_Put(uint32_t data);    // the one producer, any context: 1, or 0 if full
uint32_t OS_Fifo_Get(void);        // the one consumer thread: waits while empty

extern volatile uint32_t MailBox;
extern Sema4Type MailBoxBoxFree;
extern Sema4Type MailBoxValidData;

void OS_MailBox_Init(void);             // start-up
void OS_MailBox_Send(uint32_t data);    // the sending thread: waits for a free box
uint32_t OS_MailBox_Recv(void);         // the receiving thread: waits for a word

// ---- Time and the supervisor-call gate -----------------------------------------

uint32_t OS_Time(void);  // any context: bus cycles since TIMG12 started, mod 2^32

void SVC_Handler(void);  // SVCall, priority 0: services 0 to 5 by number

}  // extern "C"
