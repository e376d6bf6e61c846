/* Layout facts that osasm.S and the C++ kernel share. Plain macros so that the
 * assembler can include this file; OS_Context.h checks every value against
 * the C++ structs with static_assert. */
#ifndef KERNEL_OSASM_LAYOUT_H
#define KERNEL_OSASM_LAYOUT_H

/* Byte offsets of the TCB_t fields that assembly touches. */
#define TCB_STACKPOINTER 0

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

/* Number of services of the supervisor-call gate (0 to SVC_COUNT-1). */
#define SVC_COUNT 6

/* ICSR at 0xE000ED04: bit 27 un-pends PendSV. */
#define ICSR_ADDRESS 0xE000ED04
#define ICSR_PENDSVCLR (1 << 27)

#endif
