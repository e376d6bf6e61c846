/* Supervisor calls with every register loaded with a known pattern:
 *   void gateProbeN(uint32_t after[14])
 * loads R0-R12 and LR with 0xA0A0A0A0, 0xA1A1A1A1, ..., 0xACACACAC and
 * 0xAEAEAEAE, executes SVC #N and stores what the registers hold afterwards:
 * after[0..5] = R8-R12, LR; after[6..13] = R0-R7. The stack pointer is
 * checked by finding `after` where it was left. */
    .syntax unified
    .cpu cortex-m0plus
    .thumb

.macro GATE_PROBE name, number
    .section .text.\name, "ax", %progbits
    .global \name
    .type \name, %function
    .thumb_func
\name:
    push  {r4-r7, lr}
    mov   r4, r8
    mov   r5, r9
    mov   r6, r10
    mov   r7, r11
    push  {r4-r7}
    push  {r0}
    ldr   r0, =0xA8A8A8A8
    mov   r8, r0
    ldr   r0, =0xA9A9A9A9
    mov   r9, r0
    ldr   r0, =0xAAAAAAAA
    mov   r10, r0
    ldr   r0, =0xABABABAB
    mov   r11, r0
    ldr   r0, =0xACACACAC
    mov   r12, r0
    ldr   r0, =0xAEAEAEAE
    mov   lr, r0
    ldr   r0, =0xA0A0A0A0
    ldr   r1, =0xA1A1A1A1
    ldr   r2, =0xA2A2A2A2
    ldr   r3, =0xA3A3A3A3
    ldr   r4, =0xA4A4A4A4
    ldr   r5, =0xA5A5A5A5
    ldr   r6, =0xA6A6A6A6
    ldr   r7, =0xA7A7A7A7
    svc   #\number
    push  {r0-r7}
    mov   r0, r8
    mov   r1, r9
    mov   r2, r10
    mov   r3, r11
    mov   r4, r12
    mov   r5, lr
    push  {r0-r5}
    ldr   r0, [sp, #56]          /* after */
    mov   r1, sp
    ldmia r1!, {r2-r7}
    stmia r0!, {r2-r7}
    ldmia r1!, {r2-r5}
    stmia r0!, {r2-r5}
    ldmia r1!, {r2-r5}
    stmia r0!, {r2-r5}
    add   sp, #60
    pop   {r4-r7}
    mov   r8, r4
    mov   r9, r5
    mov   r10, r6
    mov   r11, r7
    pop   {r4-r7, pc}
    .ltorg
    .size \name, . - \name
.endm

GATE_PROBE gateProbe5, 5
GATE_PROBE gateProbe6, 6
GATE_PROBE gateProbe255, 255
