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

/* \out <- the address of the guard word of \tcb's row; \scratch is
 * clobbered. The row follows from the block's slot (osasm_layout.h). */
.macro GUARD_WORD_ADDRESS tcb, out, scratch
    ldr   \out, =tcbs
    subs  \out, \tcb, \out
    movs  \scratch, #TCB_SLOT_MULTIPLIER
    muls  \out, \scratch, \out
    lsrs  \out, \out, #TCB_SLOT_SHIFT
    lsls  \out, \out, #STACK_ROW_SHIFT
    ldr   \scratch, =stacks
    adds  \out, \out, \scratch
.endm

/* ---- RunPt, NextThreadPt and tickChose, side by side ----------------------
 * tickChose: the tick chose NextThreadPt for the switch it pended, so PendSV
 * takes that choice instead of making its own. */
    .section .bss.kernelRun, "aw", %nobits
    .align 2
    .global RunPt
    .type RunPt, %object
RunPt:
    .space 4
    .size RunPt, 4
    .global NextThreadPt
    .type NextThreadPt, %object
NextThreadPt:
    .space 4
    .size NextThreadPt, 4
    .global tickChose
    .type tickChose, %object
tickChose:
    .space 4
    .size tickChose, 4
    .if NextThreadPt - RunPt != NEXT_THREAD_AFTER_RUNPT || tickChose - RunPt != TICK_CHOSE_AFTER_RUNPT
    .error "RunPt, NextThreadPt and tickChose must lie side by side"
    .endif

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
 * The context switch, the only place where stacks are switched. The thread
 * resumed is the one the tick chose for this switch (tickChose), or else
 * PendSV's own choice, made with interrupts enabled (chooseNextThread waits
 * there while none is runnable). Then, with interrupts disabled: the
 * outgoing context is saved and the stacks swapped, and the outgoing
 * thread's stack guard is checked once nothing runs on its row any more,
 * before the incoming context is restored. The swap clears a PendSV request
 * that arrived meanwhile, and the mark of a tick's choice: this switch serves
 * both (a tick that landed during PendSV's own choice restarted the slice). */
KERNEL_FUNCTION PendSV_Handler
    ldr   r0, =RunPt
    ldr   r1, [r0, #TICK_CHOSE_AFTER_RUNPT]
    cmp   r1, #0
    beq   pendSvChooses
pendSvSwitch:                       /* R0: &RunPt */
    ldr   r1, [r0]                      /* R1: the thread switched out */
    GUARD_WORD_ADDRESS r1, r2, r3       /* its row's guard word, found before the lock */
    mov   r12, r2
    ldr   r3, =ICSR_ADDRESS
    ldr   r2, =ICSR_PENDSVCLR
    cpsid i
    str   r2, [r3]
    movs  r2, #0
    str   r2, [r0, #TICK_CHOSE_AFTER_RUNPT]   /* any choice of a tick is served too */
    PUSH_R4_TO_R11
    mov   r2, sp
    str   r2, [r1, #TCB_STACKPOINTER]   /* RunPt->stackPointer = SP */
    ldr   r2, [r0, #NEXT_THREAD_AFTER_RUNPT]
    str   r2, [r0]                      /* RunPt = NextThreadPt */
    ldr   r3, [r2, #TCB_STACKPOINTER]
    mov   sp, r3                        /* SP = RunPt->stackPointer */
    .global stackGuardCheck
stackGuardCheck:                    /* guard word of the outgoing thread's row */
    mov   r2, r12
    ldr   r2, [r2]
    ldr   r3, =STACK_GUARD_WORD
    cmp   r2, r3
    bne   guardBroken
    .global stackGuardChecked
stackGuardChecked:
    POP_R4_TO_R11
    cpsie i
    .global pendSvSwitchExit
pendSvSwitchExit:                   /* returns into the thread chosen */
    bx    lr
pendSvChooses:
    push  {r3, lr}                  /* EXC_RETURN; r3 keeps SP 8-byte aligned */
    bl    chooseNextThread
    pop   {r0, r1}
    mov   lr, r1
    ldr   r0, =RunPt
    b     pendSvSwitch
guardBroken:                        /* R1: the thread whose stack overflowed */
    movs  r0, r1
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
 * The end of a slice, in this order: a pulse on PB22; one step down for every
 * sleeping thread of the ring; the choice of the next thread (as Scheduler
 * makes it: the ring after RunPt, RunPt last; it marks the choice as the
 * tick's, tickChose); SysTick->VAL <- 0; the switch pended (ContextSwitch);
 * a final toggle of PB22. The switch itself is PendSV's, which tail-chains
 * from here. With no runnable thread no choice is marked, and PendSV waits
 * for one.
 *
 * Only R0-R3 and R12 are used, with interrupts enabled. The walks start at
 * RunPt, or at its old successor if it has ended: a handler above the tick
 * may add threads, never end one or put one to sleep. */
KERNEL_FUNCTION SysTick_Handler
    adr   r3, tickConstants
    ldm   r3!, {r0-r2}              /* R0 DOUTTGL, R1 PB22, R2 &RunPt */
    str   r1, [r0]
    str   r1, [r0]                  /* the pulse */
    ldr   r2, [r2]
    mov   r12, r2                   /* R12: RunPt */
    ldr   r0, [r2, #TCB_ID]
    cmp   r0, #0
    bne   1f
    ldr   r2, [r2, #TCB_NEXT]       /* RunPt has ended: its old successor */
1:  movs  r1, r2                    /* R1: where the walk began */
2:  ldr   r0, [r2, #TCB_SLEEP]      /* the count-down */
    cmp   r0, #0
    bne   tickCountsDown
3:  ldr   r2, [r2, #TCB_NEXT]
    cmp   r2, r1
    bne   2b
    mov   r2, r12                   /* the choice */
    movs  r1, #MAX_THREADS
4:  ldr   r2, [r2, #TCB_NEXT]
    ldr   r0, [r2, #TCB_SLEEP]
    ldr   r3, [r2, #TCB_BLOCKPT]
    orrs  r0, r3
    beq   tickChosen
    subs  r1, #1
    bne   4b
    b     tickPends                 /* none is runnable: PendSV waits for one */
tickCountsDown:
    subs  r0, #1
    str   r0, [r2, #TCB_SLEEP]
    b     3b
tickChosen:                         /* R2: the thread chosen */
    ldr   r3, =RunPt
    str   r2, [r3, #NEXT_THREAD_AFTER_RUNPT]
    movs  r0, #1
    str   r0, [r3, #TICK_CHOSE_AFTER_RUNPT]
tickPends:
    adr   r3, tickConstants
    ldr   r0, [r3, #12]
    str   r0, [r0]                  /* SysTick->VAL <- 0: any write clears it */
    ldr   r0, [r3, #16]
    ldr   r1, [r3, #20]
    str   r1, [r0]                  /* the switch pended */
    ldm   r3!, {r0, r1}
    str   r1, [r0]                  /* the final toggle */
    .global tickExit
tickExit:
    bx    lr
    .ltorg
    .align 2
tickConstants:
    .word GPIOB_DOUTTGL_ADDRESS, PB22_BIT, RunPt, SYSTICK_VAL_ADDRESS, ICSR_ADDRESS, ICSR_PENDSVSET_BIT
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
