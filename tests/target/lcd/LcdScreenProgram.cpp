// Brings the LCD up as OS_Init does and draws a known screen, checking on
// the board what the drivers return. The host side (tests/lcd) reads the
// screen back from the panel: row 0 "LCD text 0123 Aa", row 1 and row 13 as
// message lines, row 5 a string cut at the grid's edge.
#include "BoardTest.h"
#include "Clock.h"
#include "drivers/LaunchPad.h"
#include "drivers/RTOS_ST7735.h"

namespace {

char thirty[] = "abcdefghijklmnopqrstuvwxyz0123";
char title[] = "LCD text 0123 Aa";
char runLength[] = "Run length = ";
char numCreated[] = "NumCreated  =";
char label[] = "ignored";

// Supervisor call 5 with (d, l, pt, value), as a thread would make it.
void messageThroughGate(uint32_t d, uint32_t l, char* pt, int32_t value) {
  register uint32_t r0 __asm("r0") = d;
  register uint32_t r1 __asm("r1") = l;
  register char* r2 __asm("r2") = pt;
  register int32_t r3 __asm("r3") = value;
  __asm volatile("svc #5" : "+r"(r0), "+r"(r1), "+r"(r2), "+r"(r3)::"memory");
}

}  // namespace

BOARD_TEST(init_brings_the_panel_up) {
  Clock_Init80MHz(0);
  LaunchPad_Init();
  ST7735_InitR(INITR_REDTAB);
  CHECK_EQ(LCDFree.Value, 1);
}

BOARD_TEST(draw_string_counts_what_reaches_the_screen) {
  struct Case {
    uint16_t x, y;
    uint32_t drawn;
  };
  const Case cases[] = {{0, 5, 21}, {20, 6, 1}, {21, 6, 1}, {22, 6, 0}, {0, 16, 0}};
  for (const Case& c : cases) CHECK_EQ(ST7735_DrawString(c.x, c.y, thirty, 0x07FF), c.drawn);
  char empty[] = "";
  CHECK_EQ(ST7735_DrawString(0, 7, empty, 0x07FF), 0u);
  ST7735_FillRect(0, 60, 128, 10, 0);  // row 6 blank again
}

BOARD_TEST(title_and_message_lines) {
  CHECK_EQ(ST7735_DrawString(0, 0, title, 0xFFFF), 16u);
  ST7735_Message(0, 1, runLength, 42);
  ST7735_Message(1, 5, numCreated, 12345678);  // the eighth digit falls off the grid
  ST7735_Message(2, 0, label, 1);              // out of range: nothing
  ST7735_Message(0, 8, label, 1);
}

BOARD_TEST(gate_drops_a_line_while_the_lcd_is_taken) {
  const uint32_t dropped = ST7735_Dropped;
  OS_InitSemaphore(&LCDFree, 0);  // as if a thread were drawing
  messageThroughGate(0, 2, label, 7);
  CHECK_EQ(ST7735_Dropped, dropped + 1);
  OS_InitSemaphore(&LCDFree, 1);
  messageThroughGate(0, 3, runLength, 7);
  CHECK_EQ(ST7735_Dropped, dropped + 1);
  CHECK_EQ(LCDFree.Value, 1);
}
