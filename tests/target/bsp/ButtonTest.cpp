// Button S2 (PB21) pressed by the board at fixed simulated times (see
// CMakeLists.txt): at 2 ms, 10 ms and 20 ms, each held 1 ms. The tests run in
// order along that time line.
#include "BoardTest.h"
#include "BspTest.h"
#include "kernel/OSPeriodic.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t PB21 = 1u << 21;
constexpr uint32_t GROUP1_PENDING = 1u << hw::irq::GROUP1;

volatile uint32_t presses;
void countPress() { presses = presses + 1; }

// Waits with interrupts enabled, so that an armed button can interrupt.
void runUntilMs(uint32_t ms) {
  hw::enableInterrupts();
  bsp::waitUntilMs(ms);
  hw::disableInterrupts();
}

}  // namespace

// Edge detection on, as a previous owner of the port might have left it, but
// no button task added: the press is flagged and interrupts nobody.
BOARD_TEST(press_before_arming_runs_nothing) {
  bsp::bootBoard();
  resetPeriodicTasks();
  GPIOB->POLARITY31_16 = hw::polarity::FALLING << 10;
  CHECK(bsp::elapsedNs() < 2000000);  // ready before the first press
  runUntilMs(5);
  CHECK_EQ(GPIOB->CPU_INT.RIS & PB21, PB21);
  CHECK_EQ(NVIC->ISPR[0] & GROUP1_PENDING, 0u);
  CHECK(S2Task == dummy);
}

// Arming forgets the edge flagged at 2 ms; the GROUP1 handler runs nothing
// for a request with no PB21 edge behind it.
BOARD_TEST(arming_forgets_earlier_edges) {
  presses = 0;
  NVIC->IP[0] = 0xC000C0C0u;
  CHECK_EQ(OS_AddS2Task(countPress, 1), 1);
  CHECK_EQ(NVIC->IP[0], 0xC00040C0u);  // IRQ 1's byte at level 1, the others kept
  CHECK_EQ(GPIOB->POLARITY31_16 & 0xC00u, 0x800u);
  CHECK_EQ(GPIOB->CPU_INT.IMASK, PB21);
  hw::irqSetPending(hw::irq::GROUP1);
  runUntilMs(7);
  CHECK_EQ(presses, 0u);
}

// Each press is one falling edge and one run; releases (rising) run nothing.
BOARD_TEST(each_press_runs_the_task_once) {
  runUntilMs(15);
  CHECK_EQ(presses, 1u);
  runUntilMs(25);
  CHECK_EQ(presses, 2u);
  bsp::quietInterrupts();
}
