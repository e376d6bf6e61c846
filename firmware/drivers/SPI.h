// The LCD's link: SPI1 as an 8 MHz (at 80 MHz) controller with hardware CS0
// on PB6, SCLK PB9, PICO PB8, POCI PB7, the panel's data/command line on PB16
// and its reset line on PB15. Bytes go out one at a time, each waited for.
#pragma once

#include <cstdint>

extern "C" {

// Start-up: powers and configures SPI1 and the LCD pins, then resets the panel.
void SPI_Init(void);

// Start-up: drives the panel's reset pin high, low, high, 500 ms each.
void SPI_Reset(void);

// The LCD's owner: one byte with data/command low (command) or high (data).
// Both wait for the link to be idle before touching the D/C line.
void TFT_OutCommand(char command);
void TFT_OutData(char data);

}  // extern "C"
