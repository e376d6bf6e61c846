// Message lines on the LCD for the test program's threads.
#pragma once

#include <cstdint>

#include "drivers/RTOS_ST7735.h"

// Thread: `label` and the unsigned `value` on line `line` (0 to 7) of half
// `half` (0 top, 1 bottom). ST7735_Message holds the LCD while it draws and
// only reads the label, which it takes as char*.
inline void showLine(uint32_t half, uint32_t line, const char* label, uint32_t value) {
  ST7735_Message(half, line, const_cast<char*>(label), static_cast<int32_t>(value));
}
