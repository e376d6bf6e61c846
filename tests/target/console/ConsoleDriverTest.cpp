// The UART0 driver's register set-up, its refusal of an unsupported clock,
// and the transmit interrupt arming and disarming itself around output.
#include "Clock.h"
#include "KernelTest.h"
#include "drivers/RTOS_FIFO.h"
#include "drivers/RTOS_UART.h"
#include "drivers/RTOS_UARTints.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t TXINT = hw::uart::INT_TXINT;
constexpr uint32_t UART0_IP_BYTE_SHIFT = 24;  // IRQ 15 is byte 3 of IP[3]

bool transmitArmed() { return (UART0->CPU_INT.IMASK & TXINT) != 0; }

void printThenWait() {
  UART_OutString("driver test: hello\r\n");
  CHECK(transmitArmed());
  Clock_Delay1ms(5);  // 20 bytes take under 2 ms at 115200 baud
  CHECK_EQ(TxFifo_Size(), 0u);
  CHECK(!transmitArmed());
  hw::irqDisable(hw::irq::UART0);  // else the pending level interrupt disarms it at once
  UART_OutChar('.');
  CHECK(transmitArmed());
  hw::irqEnable(hw::irq::UART0);
  Clock_Delay1ms(1);
  CHECK(!transmitArmed());
}

}  // namespace

BOARD_TEST(unsupported_clock_leaves_uart0_disabled) {
  kt::freshKernel();
  Clock_Init80MHz(0);
  BusFreq = 48000000;
  UART_Init(1);
  BusFreq = 80000000;
  CHECK_EQ(UART0->LCRH, 0u);
  CHECK_EQ(UART0->CPU_INT.IMASK, 0u);
  CHECK_EQ(UART0->CTL0 & hw::uart::CTL0_ENABLE, 0u);
  CHECK_EQ(NVIC->ISER[0] & (1u << hw::irq::UART0), 0u);
}

BOARD_TEST(init_at_80MHz_sets_115200_8N1_and_priority) {
  kt::freshKernel();
  const uint32_t otherPriorities = NVIC->IP[3] & 0x00FFFFFFu;
  UART_Init(1);
  CHECK_EQ(UART0->IBRD, 21u);
  CHECK_EQ(UART0->FBRD, 45u);
  CHECK_EQ(UART0->LCRH, 0x30u);
  CHECK_EQ(UART0->IFLS, 0x422u);
  CHECK_EQ(UART0->CPU_INT.IMASK, 0xC01u);
  CHECK_EQ(UART0->CTL0, 0x00020019u);
  CHECK_EQ(NVIC->IP[3] >> UART0_IP_BYTE_SHIFT, 0x40u);
  CHECK_EQ(NVIC->IP[3] & 0x00FFFFFFu, otherPriorities);
  CHECK_EQ(TxFifo_Size(), 0u);
  CHECK_EQ(TxRoomLeft.Value, 63);
  CHECK_EQ(RxFifoAvailable.Value, 0);
}

BOARD_TEST(transmit_interrupt_disarms_once_drained_and_output_rearms_it) {
  UART_Init(1);
  kt::runAsThread(printThenWait);
}
