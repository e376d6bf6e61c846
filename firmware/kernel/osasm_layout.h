/* Layout facts that osasm.S and the C++ kernel share. Plain macros so that the
 * assembler can include this file; OS_Context.h checks every value against
 * the C++ structs with static_assert. */
#ifndef KERNEL_OSASM_LAYOUT_H
#define KERNEL_OSASM_LAYOUT_H

/* Byte offsets of the TCB_t fields that assembly touches. */
#define TCB_STACKPOINTER 0
#define TCB_ID 4
#define TCB_NEXT 8
#define TCB_BLOCKPT 16
#define TCB_SLEEP 20
#define MAX_THREADS 10

/* The saved context: R8-R11 (lowest), R4-R7, then the hardware frame
 * R0-R3, R12, LR, PC, xPSR. Byte offsets from its lowest word. */
#define CONTEXT_R8 0
#define CONTEXT_R4 16
#define CONTEXT_HW_FRAME 32
#define CONTEXT_SIZE 64

/* Byte offsets inside the hardware exception frame. */
#define FRAME_R0 0
#define FRAME_LR 20
#define FRAME_PC 24
#define FRAME_SIZE 32

/* The control block's size: its seven fields. */
#define TCB_WORDS 7

/* The stack guard: word 0 of every row holds STACK_GUARD_WORD while the row's
 * thread stays inside it. A block's slot, and so its row, follows from its
 * offset in tcbs: slot = (offset * TCB_SLOT_MULTIPLIER) >> TCB_SLOT_SHIFT,
 * exact for every slot (OS_Context.h checks it), one multiply on this core;
 * the row lies at slot << STACK_ROW_SHIFT bytes into stacks. */
#define STACK_GUARD_WORD 0xFFFF0000
#define TCB_SLOT_MULTIPLIER 37
#define TCB_SLOT_SHIFT 10
#define STACK_ROW_SHIFT 9

/* NextThreadPt and tickChose lie just above RunPt (all three defined in
 * osasm.S), so the tick and PendSV reach them from one base. */
#define NEXT_THREAD_AFTER_RUNPT 4
#define TICK_CHOSE_AFTER_RUNPT 8

/* Number of services of the supervisor-call gate (0 to SVC_COUNT-1). */
#define SVC_COUNT 6

/* ICSR at 0xE000ED04: bit 28 pends PendSV, bit 27 un-pends it. */
#define ICSR_ADDRESS 0xE000ED04
#define ICSR_PENDSVSET_BIT (1 << 28)
#define ICSR_PENDSVCLR (1 << 27)

/* The tick handler's registers: SysTick's VAL, GPIOB's DOUTTGL31_0 and its
 * profiling pin PB22. */
#define SYSTICK_VAL_ADDRESS 0xE000E018
#define GPIOB_DOUTTGL_ADDRESS 0x400A32B0
#define PB22_BIT (1 << 22)

#endif
