// Starts the panel variant held in LcdPanelVariant (the host rewrites that
// flash byte before the run), then draws rectangles that run past each edge
// of the screen and the characters of the first and last codes. The host
// side (tests/lcd) checks the address windows the panel received, the
// pixels it shows and the character cells.
#include "BoardTest.h"
#include "Clock.h"
#include "drivers/LaunchPad.h"
#include "drivers/RTOS_ST7735.h"

// In flash, where the host can rewrite it after loading; read through a
// volatile access so the compiler cannot fold the value in.
extern "C" {
extern const uint8_t LcdPanelVariant;
__attribute__((used, section(".rodata.LcdPanelVariant"))) const uint8_t LcdPanelVariant = INITR_REDTAB;
}

namespace {

struct Rectangle {
  int16_t x, y, w, h;
  uint16_t color;
};

// The same table, clipped, is in tests/lcd/LcdEdgesTest.cpp.
constexpr Rectangle RECTANGLES[] = {
    {120, 20, 20, 10, 0xF800},   // past the right edge
    {-5, 40, 10, 10, 0x07E0},    // past the left edge
    {30, -4, 10, 8, 0x001F},     // past the top
    {50, 150, 10, 20, 0xFFFF},   // past the bottom
    {124, 156, 10, 10, 0xFFE0},  // past the bottom right corner
    {-3, -2, 5, 4, 0xF81F},      // past the top left corner
    {100, 60, 28, 3, 0x07FF},    // up to the right edge exactly
    {-100, 100, 32767, 1, 0x7BEF},  // a whole row from far outside
    {128, 0, 5, 5, 0x1234},      // wholly outside: nothing at all
    {0, 160, 5, 5, 0x1234},
    {-10, 0, 10, 5, 0x1234},
    {0, -5, 5, 5, 0x1234},
    {10, 10, 0, 5, 0x1234},      // empty
    {10, 10, 5, -3, 0x1234},
};

}  // namespace

BOARD_TEST(variant_starts) {
  Clock_Init80MHz(0);
  LaunchPad_Init();
  ST7735_InitR(static_cast<initRFlags>(*static_cast<const volatile uint8_t*>(&LcdPanelVariant)));
  CHECK_EQ(LCDFree.Value, 1);
}

BOARD_TEST(rectangles_past_every_edge) {
  for (const Rectangle& r : RECTANGLES) ST7735_FillRect(r.x, r.y, r.w, r.h, r.color);
}

// Cells at (0, 80), (6, 80) and (12, 80): codes 0, 254 and 255.
BOARD_TEST(first_and_last_codes) {
  ST7735_DrawCharS(0, 80, static_cast<char>(0x00), 0xFFFF, 0x0000, 1);
  ST7735_DrawCharS(6, 80, static_cast<char>(0xFE), 0xFFFF, 0x0000, 1);
  ST7735_DrawCharS(12, 80, static_cast<char>(0xFF), 0xFFFF, 0x0000, 1);
}
