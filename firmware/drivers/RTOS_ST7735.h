// The 128 x 160 ST7735 LCD: start-up for the panel variants, pixels,
// rectangles, 5 x 7 characters, strings on a 21 x 16 text grid, and the
// split-screen message lines (two halves of eight "label number" lines).
//
// Exclusive use: ST7735_Message is the one operation several contexts call
// (threads, and the supervisor-call gate in handler mode at priority 0). It
// takes LCDFree around its drawing. A thread that finds the LCD busy queues
// for it and gives up its slices until its turn: the holder hands the LCD to
// the thread that has waited longest, so threads take turns and none is
// starved by one that draws again at once. A caller that cannot wait
// (handler mode, or interrupts disabled) finds the LCD busy whenever any
// thread holds it or has been handed it, whether or not that thread is the
// one it interrupted: it drops its line and counts it in ST7735_Dropped
// rather than deadlock or interleave bytes.
// Every other operation draws without a lock, for start-up or a caller that
// holds LCDFree itself.
#pragma once

#include <cstdint>

#include "kernel/OS.h"

extern "C" {

enum initRFlags : uint8_t { none = 0, INITR_GREENTAB = 1, INITR_REDTAB = 2, INITR_BLACKTAB = 3 };

extern Sema4Type LCDFree;                 // 1 while no thread holds the LCD
extern volatile uint32_t ST7735_Dropped;  // message lines a busy LCD turned away
extern const uint8_t Font[1275];          // codes 0 to 254, 5 column bytes each

// Start-up, interrupts disabled: full start-up of the panel variant; clears
// the screen, homes the cursor and frees the LCD.
void ST7735_InitR(enum initRFlags option);

void ST7735_DrawPixel(int16_t x, int16_t y, uint16_t color);
void ST7735_FillRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t color);
void ST7735_FillScreen(uint16_t color);
void ST7735_DrawCharS(int16_t x, int16_t y, char c, int16_t textColor, int16_t bgColor, uint8_t size);
// Draws at text column x (0..20), row y (0..15), black background, no wrap.
// Returns the number of characters that reached the screen.
uint32_t ST7735_DrawString(uint16_t x, uint16_t y, char* pt, int16_t textColor);
void ST7735_SetCursor(uint32_t newX, uint32_t newY);

// Any context: label at column 0 and value at column 14 of row 8d + l.
void ST7735_Message(uint32_t d, uint32_t l, char* pt, int32_t value);
void ST7735_OutUDec2(uint32_t n, uint32_t l);
void fillmessage(uint32_t n);

}  // extern "C"
