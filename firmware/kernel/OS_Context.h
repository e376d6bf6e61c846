// The saved context of a thread that is not running, as a struct: the layout
// PendSV_Handler and StartOS (osasm.S) push and pop, and OS_AddThread builds
// for a new thread. Every offset the assembly uses is checked here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProfilingPins.h"
#include "kernel/OS.h"
#include "kernel/OS_Internal.h"
#include "mspm0g3507.h"
#include "kernel/osasm_layout.h"

namespace os {

// What the core pushes on exception entry, lowest address first.
struct ExceptionFrame {
  uint32_t r0, r1, r2, r3, r12, lr, pc, xpsr;
};

// Sixteen words: R8-R11 and R4-R7, saved by PendSV (R8-R11 through R4-R7,
// hence lowest), then the hardware frame. stackPointer points at r8.
struct SavedContext {
  uint32_t r8, r9, r10, r11;
  uint32_t r4, r5, r6, r7;
  ExceptionFrame frame;
};

static_assert(offsetof(ExceptionFrame, r0) == FRAME_R0);
static_assert(offsetof(ExceptionFrame, lr) == FRAME_LR);
static_assert(offsetof(ExceptionFrame, pc) == FRAME_PC);
static_assert(sizeof(ExceptionFrame) == FRAME_SIZE);
static_assert(offsetof(SavedContext, r8) == CONTEXT_R8);
static_assert(offsetof(SavedContext, r4) == CONTEXT_R4);
static_assert(offsetof(SavedContext, frame) == CONTEXT_HW_FRAME);
static_assert(sizeof(SavedContext) == CONTEXT_SIZE);
static_assert(offsetof(TCB_t, stackPointer) == TCB_STACKPOINTER);
static_assert(sizeof(TCB_t) == TCB_WORDS * sizeof(uint32_t));
static_assert(os::STACK_GUARD == STACK_GUARD_WORD);
static_assert(offsetof(TCB_t, Id) == TCB_ID);
static_assert(offsetof(TCB_t, Next) == TCB_NEXT);
static_assert(offsetof(TCB_t, BlockPt) == TCB_BLOCKPT);
static_assert(offsetof(TCB_t, Sleep) == TCB_SLEEP);
// The tick and PendSV find a block's row from its offset in tcbs.
inline constexpr bool slotsFollowFromOffsets() {
  for (uint32_t slot = 0; slot < MAXTHREADS; slot++)
    if (((slot * sizeof(TCB_t) * TCB_SLOT_MULTIPLIER) >> TCB_SLOT_SHIFT) != slot) return false;
  return true;
}
static_assert(slotsFollowFromOffsets());
static_assert((1u << STACK_ROW_SHIFT) == STACKSIZE * sizeof(int32_t));
static_assert(MAXTHREADS == MAX_THREADS);
static_assert(hw::SYSTICK_BASE + offsetof(hw::SysTickRegs, VAL) == SYSTICK_VAL_ADDRESS);
static_assert(hw::GPIOB_BASE + offsetof(hw::GpioRegs, DOUTTGL31_0) == GPIOB_DOUTTGL_ADDRESS);
static_assert(profiling::SYSTICK_PB22 == PB22_BIT);
static_assert(hw::scb::ICSR_PENDSVSET == ICSR_PENDSVSET_BIT);

// The context sits at the top of a thread's row: words 112 to 127.
inline constexpr uint32_t CONTEXT_WORDS = sizeof(SavedContext) / sizeof(uint32_t);
inline constexpr uint32_t CONTEXT_FIRST_WORD = STACKSIZE - CONTEXT_WORDS;
static_assert(CONTEXT_FIRST_WORD == 112);

// xPSR of a new thread: only the Thumb bit.
inline constexpr uint32_t INITIAL_XPSR = 0x01000000u;

}  // namespace os
