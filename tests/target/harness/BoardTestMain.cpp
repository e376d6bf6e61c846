// The entry point of a program made of BOARD_TESTs, and its HardFault report.
// A program with its own main() (and fault handlers) does not pull this in.
#include "BoardTest.h"
#include "Semihost.h"
#include "TextLine.h"

namespace {

constexpr uint32_t kSramStart = 0x20200000u, kSramEnd = 0x20208000u;
constexpr uint32_t kFrameWords = 8, kStackedPc = 6;

bool frame_readable(const uint32_t* frame) {
  const auto address = reinterpret_cast<uintptr_t>(frame);
  return address % 4 == 0 && address >= kSramStart && address + kFrameWords * 4 <= kSramEnd;
}

}  // namespace

int main() {
  boardtest::run_all();
  boardtest::semihost::exit(boardtest::summarise());
}

// Called by HardFault_Handler with the stacked exception frame.
extern "C" [[noreturn]] void boardtest_report_fault(const uint32_t* frame) {
  boardtest::TextLine line;
  const char* test = boardtest::current_test();
  line.text("HardFault in test ").text(test ? test : "(none)");
  if (frame_readable(frame)) line.text(" at PC ").hex(frame[kStackedPc]);
  line.print();
  boardtest::fail_running_test();
  boardtest::semihost::exit(boardtest::summarise());
}

// Finds the frame on the stack the fault struck on (EXC_RETURN bit 2: PSP).
extern "C" [[gnu::naked]] void HardFault_Handler() {
  asm volatile(
      "   movs  r0, #4                  \n"
      "   mov   r1, lr                  \n"
      "   tst   r0, r1                  \n"
      "   beq   1f                      \n"
      "   mrs   r0, psp                 \n"
      "   b     2f                      \n"
      "1: mrs   r0, msp                 \n"
      "2: ldr   r1, =boardtest_report_fault \n"
      "   bx    r1                      \n"
      "   .ltorg                        \n");
}
