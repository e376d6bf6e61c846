/* The kernel routines that need exact control of registers and the stack
 * pointer: the interrupt-mask primitives, the start of the first thread, the
 * context switch and the supervisor-call gate. Layout constants come from
 * osasm_layout.h, which OS_Context.h checks against the C++ structs.
 *
 * A thread's saved context is sixteen words: R8-R11 (lowest), R4-R7, then
 * the hardware frame. R8-R11 travel through R4-R7 because PUSH and POP on
 * the Cortex-M0+ take low registers only. */
#include "kernel/osasm_layout.h"

    .syntax unified
    .cpu cortex-m0plus
    .thumb

.macro KERNEL_FUNCTION name
    .section .text.\name, "ax", %progbits
    .global \name
    .type \name, %function
    .thumb_func
\name:
.endm

/* Pushes R4-R11 as the saved context's first eight words (R8-R11 lowest). */
.macro PUSH_R4_TO_R11
    push  {r4-r7}
    mov   r4, r8
    mov   r5, r9
    mov   r6, r10
    mov   r7, r11
    push  {r4-r7}
.endm

/* Pops what PUSH_R4_TO_R11 pushed. */
.macro POP_R4_TO_R11
    pop   {r4-r7}
    mov   r8, r4
    mov   r9, r5
    mov   r10, r6
    mov   r11, r7
    pop   {r4-r7}
.endm

/* Branches to \broken unless the guard word of \tcb's row is intact; \a
 * and \b are scratch. The row follows from the block's slot (osasm_layout.h). */
.macro CHECK_STACK_GUARD tcb, a, b, broken
    ldr   \a, =tcbs
    subs  \a, \tcb, \a
    movs  \b, #TCB_SLOT_MULTIPLIER
    muls  \a, \b, \a
    lsrs  \a, \a, #TCB_SLOT_SHIFT
    lsls  \a, \a, #STACK_ROW_SHIFT
    ldr   \b, =stacks
    ldr   \a, [\b, \a]
    ldr   \b, =STACK_GUARD_WORD
    cmp   \a, \b
    bne   \broken
.endm

/* One step down for every sleeping thread of the ring, the tick's count-down,
 * on every tick: a thread is runnable when its Sleep is 0, however the value
 * got there (a debugger may write it). R4: RunPt. The walk starts at RunPt,
 * or at its old successor if it has ended. R2, R6 and R7 are scratch; R0, R1
 * and R3 are kept. */
.macro COUNT_DOWN_SLEEPERS
    movs  r2, r4
    ldr   r6, [r4, #TCB_ID]
    cmp   r6, #0
    bne   1f
    ldr   r2, [r4, #TCB_NEXT]
1:  movs  r7, r2
2:  ldr   r6, [r2, #TCB_SLEEP]
    cmp   r6, #0
    bne   4f
3:  ldr   r2, [r2, #TCB_NEXT]
    cmp   r2, r7
    bne   2b
    b     5f
4:  subs  r6, #1
    str   r6, [r2, #TCB_SLEEP]
    b     3b
5:
.endm

/* ---- RunPt --------------------------------------------------------------- */
    .section .bss.kernelRun, "aw", %nobits
    .align 2
    .global RunPt
    .type RunPt, %object
RunPt:
    .space 4
    .size RunPt, 4

/* ---- Interrupt mask (any context) --------------------------------------- */

KERNEL_FUNCTION OSDisableInterrupts
    cpsid i
    bx    lr
    .size OSDisableInterrupts, . - OSDisableInterrupts

KERNEL_FUNCTION OSEnableInterrupts
    cpsie i
    bx    lr
    .size OSEnableInterrupts, . - OSEnableInterrupts

/* Returns the previous PRIMASK (0 enabled, 1 disabled) and disables. */
KERNEL_FUNCTION StartCritical
    mrs   r0, primask
    cpsid i
    bx    lr
    .size StartCritical, . - StartCritical

/* Restores the PRIMASK that StartCritical returned. */
KERNEL_FUNCTION EndCritical
    msr   primask, r0
    bx    lr
    .size EndCritical, . - EndCritical

/* ---- StartOS (OS_Launch, interrupts disabled; never returns) -------------
 * Takes the initial context of RunPt off its stack as the switch would, but
 * in Thread mode: R4-R11 and R0-R3 from the image, LR = OS_Kill, then jumps
 * to the PC word with interrupts enabled and the thread's stack empty. */
KERNEL_FUNCTION StartOS
    ldr   r0, =RunPt
    ldr   r0, [r0]
    ldr   r0, [r0, #TCB_STACKPOINTER]
    mov   sp, r0
    POP_R4_TO_R11                   /* SP now at the hardware frame */
    ldr   r0, [sp, #FRAME_LR]
    mov   lr, r0
    ldr   r0, [sp, #FRAME_PC]
    mov   r12, r0                   /* the entry; the R12 word is passed over */
    pop   {r0-r3}
    add   sp, #(FRAME_SIZE - 16)    /* R12, LR, PC, xPSR */
    cpsie i
    bx    r12
    .ltorg
    .size StartOS, . - StartOS

/* ---- PendSV_Handler (priority 3: runs only over thread code) -------------
 * Passes a request that a tick has already served (switchFrom is no longer
 * RunPt). Otherwise chooses the next thread with interrupts enabled
 * (chooseNextThread waits there while none is runnable) and checks the
 * outgoing thread's stack guard, then swaps stacks with interrupts disabled.
 * The swap clears a PendSV request that arrived during the choice: this
 * switch serves it. */
KERNEL_FUNCTION PendSV_Handler
    ldr   r0, =RunPt
    ldr   r0, [r0]
    ldr   r1, =switchFrom
    ldr   r1, [r1]
    cmp   r0, r1
    bne   pendSvServed
    push  {r3, lr}                  /* EXC_RETURN; r3 keeps SP 8-byte aligned */
    bl    chooseNextThread
    pop   {r0, r1}
    mov   lr, r1
    .global stackGuardCheck
stackGuardCheck:                    /* guard word of RunPt's row */
    ldr   r0, =RunPt
    ldr   r0, [r0]
    CHECK_STACK_GUARD r0, r3, r2, guardBroken
    .global stackGuardChecked
stackGuardChecked:
    cpsid i
    ldr   r3, =ICSR_ADDRESS
    ldr   r2, =ICSR_PENDSVCLR
    str   r2, [r3]
    PUSH_R4_TO_R11
    ldr   r0, =RunPt
    ldr   r1, [r0]
    mov   r2, sp
    str   r2, [r1, #TCB_STACKPOINTER]   /* RunPt->stackPointer = SP */
    ldr   r1, =NextThreadPt
    ldr   r1, [r1]
    str   r1, [r0]                      /* RunPt = NextThreadPt */
    ldr   r2, [r1, #TCB_STACKPOINTER]
    mov   sp, r2                        /* SP = RunPt->stackPointer */
    POP_R4_TO_R11
    cpsie i
    .global pendSvSwitchExit
pendSvSwitchExit:                   /* returns into the thread chosen */
    bx    lr
pendSvServed:
    bx    lr
guardBroken:                        /* R0: the thread whose stack overflowed */
    ldr   r1, =stackOverflowStop
    bx    r1
    .ltorg
    .size PendSV_Handler, . - PendSV_Handler

/* ---- stackOverflowStop (PendSV; never returns) ---------------------------
 * A thread's stack reached the guard word at the bottom of its row. Stops
 * here with interrupts disabled, before any neighbour's context is resumed;
 * R0 keeps the offending thread's control block for a debugger. */
KERNEL_FUNCTION stackOverflowStop
    cpsid i
1:  b     1b
    .size stackOverflowStop, . - stackOverflowStop

/* ---- SysTick_Handler (priority 2) ----------------------------------------
 * Ends the slice: pulses PB22, restarts the count and, when it interrupted a
 * thread, saves that thread's context, counts the sleepers down, checks the
 * outgoing thread's stack guard, chooses the next thread as Scheduler does
 * and resumes it: the usual tick costs no PendSV. A final toggle of PB22
 * marks the end.
 *
 * Over PendSV it only counts the sleepers down: the switch in progress serves
 * the tick. With no runnable thread it restores the context and pends PendSV,
 * which waits for one.
 *
 * Everything runs with interrupts enabled. Handlers above the tick may add
 * threads and signal, never end a thread or put one to sleep, so the thread
 * chosen stays runnable; and at every instruction the stack pointer lies
 * below every live word (the outgoing context before the swap, the incoming
 * one after), so a handler that nests in between stacks its frame safely.
 * R0 and R1 keep PB22's toggle register and bit for the final toggle. */
KERNEL_FUNCTION SysTick_Handler
    adr   r3, tickConstants
    ldm   r3, {r0-r3}               /* R0 DOUTTGL, R1 PB22, R2 &VAL, R3 &RunPt */
    str   r1, [r0]
    str   r1, [r0]                  /* the pulse */
    str   r1, [r2]                  /* any write clears VAL */
    mov   r2, lr
    adds  r2, #EXC_RETURN_THREAD_MSP_PLUS_7
    bne   tickOverPendSV
    PUSH_R4_TO_R11
    ldr   r4, [r3]                  /* R4: the thread switched out */
    mov   r5, sp
    str   r5, [r4, #TCB_STACKPOINTER]   /* RunPt->stackPointer = SP */
    CHECK_STACK_GUARD r4, r5, r6, tickGuardBroken
    COUNT_DOWN_SLEEPERS             /* R4-R7 are free: the context is saved */
    movs  r2, r4                    /* the choice: the ring after RunPt, RunPt last */
    movs  r7, #MAX_THREADS
    b     tickLooks
tickChosen:                         /* R2: the thread chosen */
    str   r2, [r3]                      /* RunPt = R2 */
    ldr   r5, [r2, #TCB_STACKPOINTER]
    mov   sp, r5                        /* SP = RunPt->stackPointer */
    POP_R4_TO_R11
    str   r1, [r0]                  /* the final toggle */
    .global tickSwitchExit
tickSwitchExit:                     /* returns into the thread chosen */
    bx    lr

tickLooks:
    ldr   r2, [r2, #TCB_NEXT]
    ldr   r5, [r2, #TCB_SLEEP]
    ldr   r6, [r2, #TCB_BLOCKPT]
    orrs  r5, r6
    beq   tickChosen
    subs  r7, #1
    bne   tickLooks
    POP_R4_TO_R11                   /* none is runnable: PendSV waits for one */
    ldr   r2, [r3]
    ldr   r3, =switchFrom
    str   r2, [r3]
    ldr   r3, =ICSR_ADDRESS
    ldr   r2, =ICSR_PENDSVSET_BIT
    str   r2, [r3]
    str   r1, [r0]
    bx    lr

tickOverPendSV:                     /* R4-R7 are PendSV's */
    push  {r4-r7}
    ldr   r4, [r3]
    COUNT_DOWN_SLEEPERS
    pop   {r4-r7}
    str   r1, [r0]
    bx    lr

tickGuardBroken:                    /* R0: the thread whose stack overflowed */
    movs  r0, r4
    ldr   r1, =stackOverflowStop
    bx    r1
    .ltorg
    .align 2
tickConstants:
    .word GPIOB_DOUTTGL_ADDRESS, PB22_BIT, SYSTICK_VAL_ADDRESS, RunPt
    .size SysTick_Handler, . - SysTick_Handler

/* ---- SVC_Handler (priority 0) --------------------------------------------
 * The service number is the immediate of the SVC instruction before the
 * stacked PC. Arguments come from the caller's stacked R0-R3 and the result
 * goes back into its stacked R0. A number above 5, or a service that is not
 * linked into the program, calls nothing and leaves every register as it was.
 * R6 is pushed only to keep the stack 8-byte aligned for the service. */
KERNEL_FUNCTION SVC_Handler
    mov   r0, sp                    /* the caller's frame: all code runs on MSP */
    push  {r4, r5, r6, lr}
    mov   r4, r0
    ldr   r1, [r4, #FRAME_PC]
    subs  r1, #2
    ldrb  r5, [r1]                  /* low byte of the SVC instruction */
    cmp   r5, #(SVC_COUNT - 1)
    bhi   EndSVC
    lsls  r5, r5, #2
    ldr   r1, =SVCJumpTable
    ldr   r5, [r1, r5]
    cmp   r5, #0
    beq   EndSVC
    ldmia r4!, {r0-r3}
    subs  r4, #16
    blx   r5
    str   r0, [r4, #FRAME_R0]
    .global EndSVC
    .type EndSVC, %function
    .thumb_func
EndSVC:
    pop   {r4, r5, r6, pc}
    .ltorg
    .size SVC_Handler, . - SVC_Handler

/* ---- SVCJumpTable ----------------------------------------------------------
 * Service 1 ends the calling thread without OS_Kill's final wait: the switch
 * it pends takes place as the gate returns (PendSV cannot run inside SVCall).
 * Service 5 is the LCD module's ST7735_Message, referenced weakly: in a
 * program without the LCD module the entry is 0 and the gate skips it, so the
 * call returns with the caller's registers unchanged. */
    .weak ST7735_Message
    .section .rodata.SVCJumpTable, "a", %progbits
    .align 2
    .global SVCJumpTable
    .type SVCJumpTable, %object
SVCJumpTable:
    .word OS_Id                     /* 0 */
    .word endRunningThread          /* 1 */
    .word OS_Sleep                  /* 2 */
    .word OS_Time                   /* 3 */
    .word OS_AddThread              /* 4 */
    .word ST7735_Message            /* 5 */
    .size SVCJumpTable, . - SVCJumpTable
    .if (. - SVCJumpTable) != SVC_COUNT * 4
    .error "SVCJumpTable must have SVC_COUNT entries"
    .endif
