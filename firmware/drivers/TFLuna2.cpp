// UART2 link to the TF-Luna: set-up, the receive interrupt's frame hunt, and
// the interrupt-driven transmit FIFO for the command messages.
#include "drivers/TFLuna2.h"

#include "Clock.h"
#include "drivers/RingBuffer.h"
#include "drivers/TFLunaCommon.h"
#include "mspm0g3507.h"

volatile int BadCheckSum2;

namespace {

constexpr uint32_t POWER_UP_CYCLES = 24;
constexpr unsigned PINCM_PB17_TX = 43, PINCM_PB18_RX = 44;
constexpr uint32_t PIN_UART_TX = 0x00000082u;  // pin function 2
constexpr uint32_t PIN_UART_RX = 0x00040082u;  // pin function 2, input enabled
static_assert(PIN_UART_RX == (PIN_UART_TX | hw::pincm::INPUT_ENABLE));

constexpr uint32_t CTL0_RXE_TXE_FEN = 0x00020018u;  // receiver, transmitter, FIFOs; x16 oversampling
constexpr uint32_t LCRH_8N1 = 0x30u;
constexpr uint32_t IMASK_RECEIVE_AND_TRANSMIT = hw::uart::INT_RTOUT | hw::uart::INT_RXINT | hw::uart::INT_TXINT;
static_assert(IMASK_RECEIVE_AND_TRANSMIT == 0x00000C01u);
constexpr uint32_t IFLS_LEVELS_2_TIMEOUT_4 = 0x00000422u;
constexpr uint32_t IRQ_BIT = 1u << hw::irq::UART2;
static_assert(IRQ_BIT == 0x00004000u);
constexpr uint32_t IP3_UART2_MASK = 0x00FF0000u, IP3_UART2_PRIORITY_1 = 0x00400000u;

// 115200 baud from the UART clock (the bus clock's power domain) by bus frequency.
struct BaudDivisor {
  uint32_t busFreq, ibrd, fbrd;
};
constexpr BaudDivisor DIVISORS[] = {{40000000, 10, 54}, {32000000, 17, 23}, {80000000, 21, 45}};

void (*TFLuna2Function)(uint32_t);
uint8_t TFLuna2DataMessage[12];
int TFLuna2Index;
uint8_t TFLuna2LastByte;
uint32_t TFLuna2Distance;

RingBuffer<uint8_t, 16> Tx2Ring;  // filled by threads, drained by the interrupt
RingBuffer<uint8_t, 16> Rx2Ring;  // filled by the interrupt, drained by a thread

// Thread, in TFLuna2_Init: the divisor for the current bus clock, or null.
const BaudDivisor* divisorForBusClock() {
  const uint32_t freq = Clock_Freq();
  for (const BaudDivisor& d : DIVISORS)
    if (d.busFreq == freq) return &d;
  return nullptr;
}

// UART2 interrupt: one byte of the frame hunt; a good frame goes to the callback.
void takeFrameByte(uint8_t letter) {
  switch (TFLuna_FrameByte(letter, TFLuna2DataMessage, TFLuna2Index, TFLuna2LastByte)) {
    case TFLUNA_FRAME_GOOD:
      TFLuna2Distance = TFLuna_FrameDistance(TFLuna2DataMessage);
      TFLuna2Function(TFLuna2Distance);
      break;
    case TFLUNA_FRAME_BAD:
      BadCheckSum2 = BadCheckSum2 + 1;
      break;
    default:
      break;
  }
}

bool hardwareRxEmpty() { return UART2->STAT & hw::uart::STAT_RXFE; }
uint8_t readHardwareByte() { return static_cast<uint8_t>(UART2->RXDATA); }  // error flags dropped

// UART2 interrupt: everything the hardware receive FIFO holds.
void copyHardwareToSoftware2() {
  if (TFLuna2Function) {
    while (!hardwareRxEmpty()) takeFrameByte(readHardwareByte());
  } else {
    while (!hardwareRxEmpty() && !Rx2Ring.isFull()) Rx2Fifo_Put(readHardwareByte());
  }
}

// UART2 interrupt, or a thread with the transmit interrupt disarmed.
void copySoftwareToHardware2() {
  uint8_t data = 0;
  while (!(UART2->STAT & hw::uart::STAT_TXFF) && TFLuna2_OutStatus() != 0) {
    Tx2Fifo_Get(&data);
    UART2->TXDATA = data;
  }
}

// Thread, in TFLuna2_Init: steps 1 to 4, reset and power, pins, clock, format off.
void powerUpUart2() {
  UART2->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  UART2->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  Clock_Delay(POWER_UP_CYCLES);
  IOMUX->SECCFG.PINCM[hw::pincmIndex(PINCM_PB18_RX)] = PIN_UART_RX;
  IOMUX->SECCFG.PINCM[hw::pincmIndex(PINCM_PB17_TX)] = PIN_UART_TX;
  UART2->CLKSEL = hw::CLKSEL_BUSCLK;
  UART2->CLKDIV = 0;
  UART2->CTL0 &= ~hw::uart::CTL0_ENABLE;
  UART2->CTL0 = CTL0_RXE_TXE_FEN;
}

// Thread, in TFLuna2_Init: step 6, the software state.
void resetSoftwareState(void (*function)(uint32_t)) {
  TFLuna2Function = function;
  TFLuna2Index = 0;
  TFLuna2LastByte = 0;
  TFLuna2DataMessage[0] = TFLUNA_FRAME_HEADER;
  TFLuna2DataMessage[1] = TFLUNA_FRAME_HEADER;
  BadCheckSum2 = 0;
  Tx2Fifo_Init();
  Rx2Fifo_Init();
}

// Thread, in TFLuna2_Init: steps 7 to 12, format, interrupts, enable.
void startUart2() {
  UART2->LCRH = LCRH_8N1;
  UART2->CPU_INT.IMASK = IMASK_RECEIVE_AND_TRANSMIT;
  UART2->IFLS = IFLS_LEVELS_2_TIMEOUT_4;
  NVIC->ICPR[0] = IRQ_BIT;
  NVIC->ISER[0] = IRQ_BIT;
  NVIC->IP[3] = (NVIC->IP[3] & ~IP3_UART2_MASK) + IP3_UART2_PRIORITY_1;
  UART2->CTL0 |= hw::uart::CTL0_ENABLE;
}

}  // namespace

void Tx2Fifo_Init(void) { Tx2Ring.clear(); }
uint32_t Tx2Fifo_Put(uint8_t data) { return Tx2Ring.put(data); }
uint32_t Tx2Fifo_Get(uint8_t* datapt) { return Tx2Ring.get(*datapt); }

void Rx2Fifo_Init(void) { Rx2Ring.clear(); }
uint32_t Rx2Fifo_Put(uint8_t data) { return Rx2Ring.put(data); }
uint32_t Rx2Fifo_Get(uint8_t* datapt) { return Rx2Ring.get(*datapt); }

uint32_t TFLuna2_InStatus(void) { return Rx2Ring.count(); }
uint32_t TFLuna2_OutStatus(void) { return Tx2Ring.count(); }

void TFLuna2_Init(void (*function)(uint32_t)) {
  powerUpUart2();
  const BaudDivisor* divisor = divisorForBusClock();
  if (!divisor) return;  // unsupported bus clock: the link stays off
  UART2->IBRD = divisor->ibrd;
  UART2->FBRD = divisor->fbrd;
  resetSoftwareState(function);
  __asm volatile("" ::: "memory");  // the handler's state is stored before its interrupt is enabled
  startUart2();
}

void TFLuna2_OutChar(uint8_t data) {
  while (!Tx2Fifo_Put(data)) {
  }
  UART2->CPU_INT.IMASK &= ~hw::uart::INT_TXINT;
  copySoftwareToHardware2();
  UART2->CPU_INT.IMASK |= hw::uart::INT_TXINT;
}

void TFLuna2_SendMessage(const uint8_t* msg) {
  for (int i = 0; i < msg[1]; i++) TFLuna2_OutChar(msg[i]);
}

void TFLuna2_Format_Standard_mm(void) { TFLuna2_SendMessage(Format_Standard_mm); }
void TFLuna2_Frame_Rate(void) { TFLuna2_SendMessage(Frame_Rate); }
void TFLuna2_SaveSettings(void) { TFLuna2_SendMessage(SaveSettings); }
void TFLuna2_System_Reset(void) { TFLuna2_SendMessage(System_Reset); }

void UART2_IRQHandler(void) {
  const uint32_t status = UART2->CPU_INT.IIDX;  // the read acknowledges this cause
  switch (status) {
    case hw::uart::IIDX_RTOUT:
    case hw::uart::IIDX_RXINT:
      copyHardwareToSoftware2();
      break;
    case hw::uart::IIDX_TXINT:
      copySoftwareToHardware2();
      if (TFLuna2_OutStatus() == 0) UART2->CPU_INT.IMASK &= ~hw::uart::INT_TXINT;
      break;
    default:
      break;
  }
}
