#include "drivers/RTOS_ST7735.h"

#include "Clock.h"
#include "drivers/SPI.h"
#include "mspm0g3507.h"

Sema4Type LCDFree;
volatile uint32_t ST7735_Dropped;

namespace {

// ---- Module state -------------------------------------------------------------

uint8_t ColStart, RowStart;
initRFlags TabColor = none;
constexpr int16_t _width = 128, _height = 160;
uint32_t StX, StY;
uint16_t StTextColor = 0x07FF;
char Message[12];
uint32_t Messageindex;

constexpr uint16_t MESSAGE_COLOR = 0x07FF;
constexpr uint8_t DELAY = 0x80;
constexpr uint8_t CASET = 0x2A, RASET = 0x2B, RAMWR = 0x2C, MADCTL = 0x36;

// ---- Command lists: count, then per command opcode, argument count (bit 7: a
// delay byte follows), arguments, delay in ms (255 = 500 ms) --------------------

constexpr uint8_t Rcmd1[] = {
    15,
    0x01, DELAY, 150,                    // SWRESET
    0x11, DELAY, 255,                    // SLPOUT
    0xB1, 3, 0x01, 0x2C, 0x2D,           // FRMCTR1
    0xB2, 3, 0x01, 0x2C, 0x2D,           // FRMCTR2
    0xB3, 6, 0x01, 0x2C, 0x2D, 0x01, 0x2C, 0x2D,  // FRMCTR3
    0xB4, 1, 0x07,                       // INVCTR
    0xC0, 3, 0xA2, 0x02, 0x84,           // PWCTR1
    0xC1, 1, 0xC5,                       // PWCTR2
    0xC2, 2, 0x0A, 0x00,                 // PWCTR3
    0xC3, 2, 0x8A, 0x2A,                 // PWCTR4
    0xC4, 2, 0x8A, 0xEE,                 // PWCTR5
    0xC5, 1, 0x0E,                       // VMCTR1
    0x20, 0,                             // INVOFF
    0x36, 1, 0xC8,                       // MADCTL
    0x3A, 1, 0x05};                      // COLMOD 16 bits
static_assert(sizeof Rcmd1 == 59);

constexpr uint8_t Rcmd2green[] = {2, CASET, 4, 0x00, 0x02, 0x00, 0x81, RASET, 4, 0x00, 0x01, 0x00, 0xA0};
constexpr uint8_t Rcmd2red[] = {2, CASET, 4, 0x00, 0x00, 0x00, 0x7F, RASET, 4, 0x00, 0x00, 0x00, 0x9F};
static_assert(sizeof Rcmd2green == 13 && sizeof Rcmd2red == 13);

constexpr uint8_t Rcmd3[] = {
    4,
    0xE0, 16, 0x02, 0x1C, 0x07, 0x12, 0x37, 0x32, 0x29, 0x2D, 0x29, 0x25, 0x2B, 0x39, 0x00, 0x01, 0x03, 0x10,
    0xE1, 16, 0x03, 0x1D, 0x07, 0x06, 0x2E, 0x2C, 0x29, 0x2D, 0x2E, 0x2E, 0x37, 0x3F, 0x00, 0x00, 0x02, 0x10,
    0x13, DELAY, 10,   // NORON
    0x29, DELAY, 100}; // DISPON
static_assert(sizeof Rcmd3 == 43);

// ---- Link primitives ------------------------------------------------------------

void commandList(const uint8_t* addr) {
  uint8_t numCommands = *addr++;
  while (numCommands--) {
    TFT_OutCommand(static_cast<char>(*addr++));
    uint8_t numArgs = *addr++;
    uint16_t ms = numArgs & DELAY;
    numArgs &= ~DELAY;
    while (numArgs--) TFT_OutData(static_cast<char>(*addr++));
    if (ms) {
      ms = *addr++;
      if (ms == 255) ms = 500;
      Clock_Delay1ms(ms);
    }
  }
}

void commonInit(const uint8_t* cmdList) {
  ColStart = RowStart = 0;
  SPI_Init();
  if (cmdList) commandList(cmdList);
}

void sendAddressPair(uint8_t command, uint8_t first, uint8_t last) {
  TFT_OutCommand(static_cast<char>(command));
  TFT_OutData(0x00);
  TFT_OutData(static_cast<char>(first));
  TFT_OutData(0x00);
  TFT_OutData(static_cast<char>(last));
}

void setAddrWindow(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1) {
  sendAddressPair(CASET, x0 + ColStart, x1 + ColStart);
  sendAddressPair(RASET, y0 + RowStart, y1 + RowStart);
  TFT_OutCommand(RAMWR);
}

void pushColor(uint16_t color) {
  TFT_OutData(static_cast<char>(color >> 8));
  TFT_OutData(static_cast<char>(color & 0xFF));
}

// ---- The lock of ST7735_Message ------------------------------------------------

bool inHandlerMode() {
  uint32_t ipsr;
  __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
  return (ipsr & 0x3F) != 0;
}

// True once the LCD is taken; false, at once, for a caller that cannot wait.
bool takeLcd() {
  for (;;) {
    const int32_t sr = StartCritical();
    const bool free = LCDFree.Value > 0;
    if (free) LCDFree.Value = LCDFree.Value - 1;
    EndCritical(sr);
    if (free) return true;
    if (sr != 0 || inHandlerMode()) return false;
    OS_Suspend();
  }
}

}  // namespace

// ---- Start-up ----------------------------------------------------------------------

void ST7735_InitR(enum initRFlags option) {
  commonInit(Rcmd1);
  if (option == INITR_GREENTAB) {
    commandList(Rcmd2green);
    ColStart = 2;
    RowStart = 1;
  } else {
    commandList(Rcmd2red);
  }
  commandList(Rcmd3);
  if (option == INITR_BLACKTAB) {
    TFT_OutCommand(MADCTL);
    TFT_OutData(static_cast<char>(0xC0));
  }
  TabColor = option;
  ST7735_SetCursor(0, 0);
  StTextColor = 0x07FF;
  ST7735_FillScreen(0);
  OS_InitSemaphore(&LCDFree, 1);
}

// ---- Drawing ------------------------------------------------------------------------

void ST7735_DrawPixel(int16_t x, int16_t y, uint16_t color) {
  if (x < 0 || x >= _width || y < 0 || y >= _height) return;
  setAddrWindow(x, y, x, y);
  pushColor(color);
}

void ST7735_FillRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t color) {
  const char hi = static_cast<char>(color >> 8), lo = static_cast<char>(color);
  if (x >= _width || y >= _height) return;
  if (x + w - 1 >= _width) w = _width - x;
  if (y + h - 1 >= _height) h = _height - y;
  setAddrWindow(x, y, x + w - 1, y + h - 1);
  for (int16_t row = h; row > 0; row--) {
    for (int16_t column = w; column > 0; column--) {
      TFT_OutData(hi);
      TFT_OutData(lo);
    }
  }
}

void ST7735_FillScreen(uint16_t color) { ST7735_FillRect(0, 0, _width, _height, color); }

void ST7735_DrawCharS(int16_t x, int16_t y, char c, int16_t textColor, int16_t bgColor, uint8_t size) {
  if (x >= _width || y >= _height || x + 6 * size - 1 < 0 || y + 8 * size - 1 < 0) return;
  const uint8_t* glyph = &Font[5u * static_cast<uint8_t>(c)];
  for (int16_t i = 0; i < 6; i++) {
    uint8_t line = i == 5 ? 0 : glyph[i];
    for (int16_t j = 0; j < 8; j++, line >>= 1) {
      const bool foreground = line & 1;
      if (!foreground && textColor == bgColor) continue;
      const uint16_t color = static_cast<uint16_t>(foreground ? textColor : bgColor);
      if (size == 1) {
        ST7735_DrawPixel(x + i, y + j, color);
      } else {
        ST7735_FillRect(static_cast<int16_t>(x + i * size), static_cast<int16_t>(y + j * size), size, size, color);
      }
    }
  }
}

// A character reaches the screen while its cell starts left of the right edge.
uint32_t ST7735_DrawString(uint16_t x, uint16_t y, char* pt, int16_t textColor) {
  uint32_t count = 0;
  if (y > 15) return 0;
  while (*pt) {
    const int16_t left = static_cast<int16_t>(6 * x);
    ST7735_DrawCharS(left, static_cast<int16_t>(10 * y), *pt, textColor, 0, 1);
    if (left < _width) count++;
    pt++;
    x++;
    if (x > 20) break;
  }
  return count;
}

void ST7735_SetCursor(uint32_t newX, uint32_t newY) {
  if (newX > 20 || newY > 15) return;
  StX = newX;
  StY = newY;
}

// ---- Message lines ------------------------------------------------------------------

void fillmessage(uint32_t n) {
  if (n >= 10) {
    fillmessage(n / 10);
    n = n % 10;
  }
  Message[Messageindex] = static_cast<char>('0' + n);
  if (Messageindex <= 10) Messageindex++;
}

void ST7735_OutUDec2(uint32_t n, uint32_t l) {
  Messageindex = 0;
  fillmessage(n);
  while (Messageindex <= 4) Message[Messageindex++] = ' ';
  Message[Messageindex] = 0;
  ST7735_DrawString(14, static_cast<uint16_t>(l), Message, MESSAGE_COLOR);
}

void ST7735_Message(uint32_t d, uint32_t l, char* pt, int32_t value) {
  const uint32_t sl = 8 * d + l;
  if (d >= 2 || l >= 8) return;
  if (!takeLcd()) {
    ST7735_Dropped = ST7735_Dropped + 1;
    return;
  }
  ST7735_DrawString(0, static_cast<uint16_t>(sl), pt, MESSAGE_COLOR);
  ST7735_OutUDec2(static_cast<uint32_t>(value), sl);
  OS_Signal(&LCDFree);
}
