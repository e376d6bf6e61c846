// UART0 driver. The interrupt moves bytes between the hardware FIFOs and the
// software FIFOs; the transmit interrupt is armed by every UART_OutChar and
// disarms itself once the software transmit FIFO is empty.
#include "drivers/RTOS_UARTints.h"

#include "Clock.h"
#include "drivers/RTOS_FIFO.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t POWER_UP_CYCLES = 24;
constexpr uint32_t PINCM_PA10_UART0_TX = 0x00000082u;  // function 2, connected
constexpr uint32_t PINCM_PA11_UART0_RX = 0x00040082u;  // function 2, connected, input
constexpr uint32_t CTL0_RXE_TXE_FEN = 0x00020018u;     // 16x oversampling, still disabled
constexpr uint32_t LCRH_8N1 = 0x30u;
constexpr uint32_t IFLS_TX_HALF_RX_HALF_TIMEOUT_4 = 0x00000422u;
constexpr uint32_t RX_AND_TX_CAUSES =
    hw::uart::INT_RTOUT | hw::uart::INT_RXINT | hw::uart::INT_TXINT;
constexpr uint32_t UART0_IRQ_BIT = 1u << hw::irq::UART0;
constexpr uint32_t IP_UART0_SHIFT = 8 * (hw::irq::UART0 % 4);
constexpr uint32_t PRIORITY_SHIFT = 6;  // two priority bits at the top of the byte

struct BaudDivisor {
  uint32_t busFrequency, ibrd, fbrd;
};
// The UART clock is ULPCLK: the bus clock at 32 MHz, half of it at 40 and 80.
constexpr BaudDivisor DIVISORS_115200[] = {
    {40000000, 10, 54},
    {32000000, 17, 23},
    {80000000, 21, 45},
};

// Start-up: writes the divisors for the bus clock; false if it is unsupported.
bool setBaudRate() {
  for (const BaudDivisor& divisor : DIVISORS_115200) {
    if (Clock_Freq() == divisor.busFrequency) {
      UART0->IBRD = divisor.ibrd;
      UART0->FBRD = divisor.fbrd;
      return true;
    }
  }
  return false;
}

// Start-up: IRQ 15 un-pended, enabled, at `priority`.
void enableInterrupt(uint32_t priority) {
  NVIC->ICPR[0] = UART0_IRQ_BIT;
  NVIC->ISER[0] = UART0_IRQ_BIT;
  NVIC->IP[hw::irq::UART0 / 4] =
      (NVIC->IP[hw::irq::UART0 / 4] & ~(0xFFu << IP_UART0_SHIFT)) |
      ((priority << PRIORITY_SHIFT) << IP_UART0_SHIFT);
}

// UART0 interrupt, or the writer with TXINT masked: fills the hardware FIFO.
void copySoftwareToHardware() {
  while ((UART0->STAT & hw::uart::STAT_TXFF) == 0 && TxFifo_Size() != 0) {
    UART0->TXDATA = static_cast<uint8_t>(TxFifo_Get());
  }
}

// UART0 interrupt: empties the hardware FIFO; bytes without room are lost.
void copyHardwareToSoftware() {
  while ((UART0->STAT & hw::uart::STAT_RXFE) == 0) {
    RxFifo_Put(static_cast<char>(UART0->RXDATA & 0xFFu));
  }
}

}  // namespace

void UART_Init(uint32_t priority) {
  UART0->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  UART0->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  Clock_Delay(POWER_UP_CYCLES);
  IOMUX->SECCFG.PINCM[hw::pincmIndex(21)] = PINCM_PA10_UART0_TX;
  IOMUX->SECCFG.PINCM[hw::pincmIndex(22)] = PINCM_PA11_UART0_RX;
  TxFifo_Init();
  RxFifo_Init();
  UART0->CLKSEL = hw::CLKSEL_BUSCLK;
  UART0->CLKDIV = 0;
  UART0->CTL0 &= ~hw::uart::CTL0_ENABLE;
  UART0->CTL0 = CTL0_RXE_TXE_FEN;
  if (!setBaudRate()) return;  // console stays off
  UART0->LCRH = LCRH_8N1;
  UART0->CPU_INT.IMASK = RX_AND_TX_CAUSES;
  UART0->IFLS = IFLS_TX_HALF_RX_HALF_TIMEOUT_4;
  enableInterrupt(priority);
  UART0->CTL0 |= hw::uart::CTL0_ENABLE;
}

// The transmit interrupt is masked while this thread drains the FIFO itself,
// so the FIFO's consumer side is never entered twice.
void UART_OutChar(char data) {
  while (TxFifo_Put(data) == 0) {
  }
  UART0->CPU_INT.IMASK &= ~hw::uart::INT_TXINT;
  copySoftwareToHardware();
  UART0->CPU_INT.IMASK |= hw::uart::INT_TXINT;
}

char UART_InChar(void) {
  char letter;
  do {
    letter = RxFifo_Get();
  } while (letter == 0);
  return letter;
}

void UART0_IRQHandler(void) {
  const uint32_t status = UART0->CPU_INT.IIDX;  // the read acknowledges the cause
  switch (status) {
    case hw::uart::IIDX_RTOUT:
    case hw::uart::IIDX_RXINT:
      copyHardwareToSoftware();
      break;
    case hw::uart::IIDX_TXINT:
      copySoftwareToHardware();
      if (TxFifo_Size() == 0) UART0->CPU_INT.IMASK &= ~hw::uart::INT_TXINT;
      break;
    default:
      break;
  }
}
