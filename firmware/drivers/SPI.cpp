/*
 * Sets up SPI1 and its pins, then sends bytes to the panel by polling, with no queue or interrupt.
 * SPI_Init has to run first and ends with the panel reset. Each send waits for an idle link, sets
 * the data/command line, writes one byte and takes one received byte back out of the receive FIFO.
 */
#include "drivers/SPI.h"

#include "Clock.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t DATA_COMMAND_PB16 = 1u << 16;
constexpr uint32_t RESET_PB15 = 1u << 15;
constexpr uint32_t SPI1_FUNCTION = hw::pincm::CONNECT | 3u;  // 0x83
constexpr uint32_t SERIAL_CLOCK_LIMIT = 16000000;            // SCR 0 at or below

void setPincm(unsigned n, uint32_t value) { IOMUX->SECCFG.PINCM[hw::pincmIndex(n)] = value; }

// busfreq / (2 x (SCR + 1)) is the serial clock.
uint32_t serialClockDivider(uint32_t busfreq) {
  // At 80 MHz, 5 - 1 = 4 gives 80 / (2 x 5) = 8 MHz; at 40 MHz the quotient truncates to 2, so SCR
  // 1 gives 10 MHz.
  return busfreq <= SERIAL_CLOCK_LIMIT ? 0u : busfreq / SERIAL_CLOCK_LIMIT - 1u;
}

void waitWhileBusy() {
  while (SPI1->STAT & hw::spi::STAT_BUSY) {
  }
}

}  // namespace

void SPI_Init(void) {
  const uint32_t busfreq = Clock_Freq();
  SPI1->GPRCM.RSTCTL = hw::gprcm::RESET_AND_CLEAR_STICKY;
  SPI1->GPRCM.PWREN = hw::gprcm::POWER_ENABLE;
  setPincm(26, SPI1_FUNCTION);  // PB9 SCLK
  setPincm(23, SPI1_FUNCTION);  // PB6 CS0
  setPincm(25, SPI1_FUNCTION);  // PB8 PICO
  setPincm(24, SPI1_FUNCTION);  // PB7 POCI
  setPincm(33, hw::pincm::GPIO);  // PB16 D/C
  setPincm(32, hw::pincm::GPIO);  // PB15 reset
  setPincm(12, hw::pincm::GPIO);  // PB0, never made an output
  Clock_Delay(24);
  GPIOB->DOE31_0 |= DATA_COMMAND_PB16;
  GPIOB->DOE31_0 |= RESET_PB15;
  GPIOB->DOUTSET31_0 = DATA_COMMAND_PB16;
  GPIOB->DOUTSET31_0 = RESET_PB15;
  SPI1->CLKSEL = hw::CLKSEL_BUSCLK;
  SPI1->CLKDIV = 0;
  SPI1->CLKCTL = serialClockDivider(busfreq);
  SPI1->CTL0 = 0x00000027u;  // 8-bit, Motorola 4-wire, mode 0, CS0
  // The enable bit goes in last, after the clock and frame format are set.
  SPI1->CTL1 = 0x00000015u;  // enable, controller, MSB first
  SPI_Reset();
}

void SPI_Reset(void) {
  GPIOB->DOUTSET31_0 = RESET_PB15;
  Clock_Delay1ms(500);
  GPIOB->DOUTCLR31_0 = RESET_PB15;
  Clock_Delay1ms(500);
  GPIOB->DOUTSET31_0 = RESET_PB15;
  Clock_Delay1ms(500);
}

void TFT_OutCommand(char command) {
  // Changing D/C while an earlier byte is still shifting out could make the panel misread that
  // byte.
  waitWhileBusy();
  GPIOB->DOUTCLR31_0 = DATA_COMMAND_PB16;
  SPI1->TXDATA = static_cast<uint8_t>(command);
  waitWhileBusy();
  const uint32_t response = SPI1->RXDATA;
  (void)response;
}

void TFT_OutData(char data) {
  waitWhileBusy();
  GPIOB->DOUTSET31_0 = DATA_COMMAND_PB16;
  SPI1->TXDATA = static_cast<uint8_t>(data);
  // A received byte appears only once the outgoing one has been clocked through.
  while (SPI1->STAT & hw::spi::STAT_RFE) {
  }
  const uint32_t response = SPI1->RXDATA;
  (void)response;
}
