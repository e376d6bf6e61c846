// Start-up for the microbit variant of the bench programs. Besides the usual
// .data/.bss set-up it runs the nRF51's TIMER0: under `qemu -icount shift=0`
// one instruction is one nanosecond of virtual time, so the timer's 16 MHz
// count measures how many instructions QEMU executed, and bench_finish()
// prints it before exiting.
#include <cstdint>

#include "BenchFinish.h"

extern "C" {
extern uint32_t stack_top, data_start, data_end, data_image, bss_start, bss_end;
int main();
[[noreturn]] void reset_handler();
[[noreturn]] void fault_handler();
}

namespace {

// nRF51 TIMER0 (our own definitions of the few registers used).
constexpr uintptr_t kTimer0 = 0x40008000u;
constexpr uintptr_t kTasksStart = 0x000, kTasksClear = 0x00C, kTasksCapture0 = 0x040;
constexpr uintptr_t kMode = 0x504, kBitMode = 0x508, kPrescaler = 0x510, kCc0 = 0x540;
constexpr uint32_t kModeTimer = 0, kBitMode32 = 3, kPrescaleNone = 0;

volatile uint32_t& timer_reg(uintptr_t offset) {
  return *reinterpret_cast<volatile uint32_t*>(kTimer0 + offset);
}

void start_timer() {
  timer_reg(kMode) = kModeTimer;
  timer_reg(kBitMode) = kBitMode32;
  timer_reg(kPrescaler) = kPrescaleNone;
  timer_reg(kTasksClear) = 1;
  timer_reg(kTasksStart) = 1;
}

void write_text(const char* text) {
  register uint32_t operation asm("r0") = 0x04;  // SYS_WRITE0
  register const char* argument asm("r1") = text;
  asm volatile("bkpt 0xAB" : "+r"(operation) : "r"(argument) : "memory");
}

// "qemu-timer-ticks <n>\n", n in decimal.
void report_ticks(uint32_t ticks) {
  char digits[12];
  char* first = digits + sizeof digits - 1;
  *first = 0;
  do {
    *--first = static_cast<char>('0' + ticks % 10);
    ticks /= 10;
  } while (ticks != 0);
  write_text("qemu-timer-ticks ");
  write_text(first);
  write_text("\n");
}

}  // namespace

extern "C" void bench_finish() {
  timer_reg(kTasksCapture0) = 1;
  report_ticks(timer_reg(kCc0));
  semihosting_exit();
}

extern "C" void reset_handler() {
  for (uint32_t *from = &data_image, *to = &data_start; to < &data_end;) *to++ = *from++;
  for (uint32_t* to = &bss_start; to < &bss_end;) *to++ = 0;
  start_timer();
  main();
  bench_finish();
}

extern "C" void fault_handler() {
  for (;;) {
  }
}

using Vector = void (*)();
[[gnu::section(".vectors"), gnu::used]] const Vector vectors[4] = {
    reinterpret_cast<Vector>(&stack_top), reset_handler, fault_handler, fault_handler};
