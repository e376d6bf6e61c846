/* uint32_t tortureRound(const uint32_t patterns[13])
 * Loads R1-R12 with patterns[1..12] and counts R0 up from patterns[0] until
 * it equals R12 (patterns[12] = patterns[0] + spins), so that every register
 * holds a value of this thread's own through many preemptions. Then hands
 * what R0-R12 hold to tortureMismatches (R0 is expected to equal
 * patterns[12]) and returns its mask of the registers that differ. */
    .syntax unified
    .cpu cortex-m0plus
    .thumb

    .section .text.tortureRound, "ax", %progbits
    .global tortureRound
    .type tortureRound, %function
    .thumb_func
tortureRound:
    push  {r4-r7, lr}
    mov   r4, r8
    mov   r5, r9
    mov   r6, r10
    mov   r7, r11
    push  {r4-r7}
    push  {r0}                      /* patterns */
    adds  r0, #32
    ldmia r0!, {r3-r7}              /* patterns[8..12] */
    mov   r8, r3
    mov   r9, r4
    mov   r10, r5
    mov   r11, r6
    mov   r12, r7
    ldr   r0, [sp]
    adds  r0, #4
    ldmia r0!, {r1-r7}              /* patterns[1..7] */
    ldr   r0, [sp]
    ldr   r0, [r0]                  /* patterns[0] */
1:  adds  r0, #1
    cmp   r0, r12
    bne   1b
    push  {r0-r7}
    mov   r0, r8
    mov   r1, r9
    mov   r2, r10
    mov   r3, r11
    mov   r4, r12
    push  {r0-r5}                   /* R8-R12 and a pad word */
    mov   r1, sp                    /* seen: R8-R12, pad, R0-R7 */
    ldr   r0, [sp, #56]             /* patterns */
    bl    tortureMismatches
    add   sp, #60
    pop   {r4-r7}
    mov   r8, r4
    mov   r9, r5
    mov   r10, r6
    mov   r11, r7
    pop   {r4-r7, pc}
    .size tortureRound, . - tortureRound
