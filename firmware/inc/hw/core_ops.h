// Small operations on the core that need no assembly routine of their own:
// the interrupt mask (PRIMASK), NVIC enable/pending/priority for one IRQ,
// the system-handler priorities and pending PendSV.
#pragma once

#include "hw/core.h"

namespace hw {

// Priority levels 0 (highest) to 3; the hardware keeps bits 7:6 of each byte.
inline constexpr unsigned PRIORITY_LEVELS = 4;
constexpr uint32_t priorityByte(unsigned level) { return (level & 3u) << 6; }

// Places `byteValue` into byte `index` (0..3) of `word`, keeping the others.
constexpr uint32_t withByte(uint32_t word, unsigned index, uint32_t byteValue) {
  const unsigned shift = 8u * index;
  return (word & ~(0xFFu << shift)) | ((byteValue & 0xFFu) << shift);
}
static_assert(withByte(0x11223344u, 2, 0x40u) == 0x11403344u);
static_assert(withByte(0x00000000u, 3, priorityByte(1)) == 0x40000000u);

// ---- PRIMASK -------------------------------------------------------------

inline void disableInterrupts() { __asm volatile("cpsid i" ::: "memory"); }
inline void enableInterrupts() { __asm volatile("cpsie i" ::: "memory"); }

inline uint32_t readPrimask() {
  uint32_t value;
  __asm volatile("mrs %0, primask" : "=r"(value)::"memory");
  return value;
}

inline void writePrimask(uint32_t value) {
  __asm volatile("msr primask, %0" ::"r"(value) : "memory");
}

// ---- NVIC (irq = device interrupt number, 0..31) --------------------------

inline void irqEnable(unsigned irq) { NVIC->ISER[0] = 1u << irq; }
inline void irqDisable(unsigned irq) { NVIC->ICER[0] = 1u << irq; }
inline void irqClearPending(unsigned irq) { NVIC->ICPR[0] = 1u << irq; }
inline void irqSetPending(unsigned irq) { NVIC->ISPR[0] = 1u << irq; }

// Read-modify-write of the whole IP word: the NVIC accepts word accesses only.
inline void irqSetPriority(unsigned irq, unsigned level) {
  volatile uint32_t& ip = NVIC->IP[irq / 4u];
  ip = withByte(ip, irq % 4u, priorityByte(level));
}

// ---- System handlers ------------------------------------------------------

// SHPR3 (SCB->SHP[1]): byte 2 is PendSV, byte 3 is SysTick.
inline void setPendSvPriority(unsigned level) {
  SCB->SHP[1] = withByte(SCB->SHP[1], 2, priorityByte(level));
}
inline void setSysTickPriority(unsigned level) {
  SCB->SHP[1] = withByte(SCB->SHP[1], 3, priorityByte(level));
}

inline void pendPendSV() { SCB->ICSR = scb::ICSR_PENDSVSET; }

}  // namespace hw
