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
// LCDFree.Value is 1 while no thread holds the LCD. A thread that finds it
// held takes the next ticket and waits for its turn; the holder's release
// hands the LCD straight to the oldest ticket instead of freeing it, so a
// thread that draws again at once queues behind the waiting ones rather than
// taking the LCD back before they are next chosen.

volatile uint32_t TicketsIssued;  // tickets handed to waiting threads
volatile uint32_t TicketsServed;  // tickets that have been given the LCD

bool inHandlerMode() {
  uint32_t ipsr;
  __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
  return (ipsr & 0x3F) != 0;
}

// Thread: gives up slices until the ticket's turn comes.
void waitForTurn(uint32_t ticket) {
  while (TicketsServed != ticket + 1) OS_Suspend();
}

// True once the LCD is taken; false, at once, for a caller that cannot wait.
__attribute__((noinline)) bool takeLcd() {
  const int32_t sr = StartCritical();
  const bool free = LCDFree.Value > 0;
  const bool canWait = sr == 0 && !inHandlerMode();
  uint32_t ticket = 0;
  if (free) {
    LCDFree.Value = LCDFree.Value - 1;
  } else if (canWait) {
    ticket = TicketsIssued;
    TicketsIssued = ticket + 1;
  }
  EndCritical(sr);
  if (free) return true;
  if (!canWait) return false;
  waitForTurn(ticket);
  return true;
}

// The holder: the LCD to the oldest waiting ticket, or free.
__attribute__((noinline)) void releaseLcd() {
  const int32_t sr = StartCritical();
  if (TicketsServed != TicketsIssued) {
    TicketsServed = TicketsServed + 1;
  } else {
    LCDFree.Value = LCDFree.Value + 1;
  }
  EndCritical(sr);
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
  TicketsIssued = 0;
  TicketsServed = 0;
  OS_InitSemaphore(&LCDFree, 1);
}

// ---- Drawing ------------------------------------------------------------------------

namespace {

constexpr uint32_t GLYPHS = sizeof Font / 5;  // codes 0 to 254
constexpr int16_t CELL_WIDTH = 6, CELL_HEIGHT = 8;  // five glyph columns and a blank one

// Codes past the font draw as its last glyph rather than read what follows it.
const uint8_t* glyphOf(char c) {
  const uint32_t code = static_cast<uint8_t>(c);
  return &Font[5u * (code < GLYPHS ? code : GLYPHS - 1)];
}

// The pixels a cell draws: the text colour in the low half, the background in
// the high half; equal colours leave the background alone (transparent text).
uint32_t packColors(int16_t textColor, int16_t bgColor) {
  return static_cast<uint16_t>(textColor) | static_cast<uint32_t>(static_cast<uint16_t>(bgColor)) << 16;
}

// The colours of the cells being drawn, set by the drawing call (which owns
// the LCD) rather than passed down: one value less in every frame below.
uint32_t CellColors;

// One pixel of a glyph at column (xy & 0xFF), row (xy >> 8 & 0xFF), on the
// screen: the text colour where bit 0 of `line` is set, else the background,
// unless the text is transparent. A window of its own.
__attribute__((noinline)) void plotGlyphPixel(uint32_t xy, uint32_t line) {
  const uint16_t textColor = static_cast<uint16_t>(CellColors), bgColor = static_cast<uint16_t>(CellColors >> 16);
  if (!(line & 1) && textColor == bgColor) return;
  const uint16_t color = (line & 1) ? textColor : bgColor;
  const char x = static_cast<char>(xy + ColStart), y = static_cast<char>((xy >> 8) + RowStart);
  TFT_OutCommand(CASET);
  TFT_OutData(0);
  TFT_OutData(x);
  TFT_OutData(0);
  TFT_OutData(x);
  TFT_OutCommand(RASET);
  TFT_OutData(0);
  TFT_OutData(y);
  TFT_OutData(0);
  TFT_OutData(y);
  TFT_OutCommand(RAMWR);
  pushColor(color);
}

// Bit fields of the one word that drawCells keeps its place in, so that
// only three values live across its calls: the pixel column (bits 0-7), the
// pixel row (8-15), the column within the cell (16-23) and the cells still
// allowed (24-31).
constexpr uint32_t PIXEL_ROW = 1u << 8, CELL_COLUMN = 1u << 16, CELL = 1u << 24;
constexpr uint32_t CELL_COLUMN_MASK = 0xFFu * CELL_COLUMN;

uint32_t placeCells(uint32_t left, uint32_t top, uint32_t cells) { return left | top * PIXEL_ROW | cells * CELL; }

// The characters at `pt` (any codes, NUL included) in the cells allowed by
// `place`, in CellColors, a window per pixel; a cell that runs past the right
// edge is cut there (it must be the last allowed).
void drawCells(uint32_t place, const char* pt) {
  for (; place >= CELL; pt++, place -= CELL) {
    for (place &= ~CELL_COLUMN_MASK; (place & CELL_COLUMN_MASK) < CELL_WIDTH * CELL_COLUMN && (place & 0xFF) < _width;
         place += CELL_COLUMN + 1 - CELL_HEIGHT * PIXEL_ROW) {
      const uint32_t column = (place & CELL_COLUMN_MASK) / CELL_COLUMN;
      // The column's bits, low bit first, over a marker bit that ends the
      // column; the last column is blank.
      uint32_t line = (column < CELL_WIDTH - 1 ? glyphOf(*pt)[column] : 0u) | 1u << CELL_HEIGHT;
      for (; line != 1; line >>= 1, place += PIXEL_ROW) plotGlyphPixel(place, line);
    }
  }
}

// The cells that `pt` fills from text column `x` on: columns 0 to 20 hold
// whole cells (the last ends at pixel 125); a string that starts at column 21
// shows two pixel columns of its first character, one that starts further
// right nothing. Out of line, to keep its counting out of the callers' frames.
__attribute__((noinline)) uint32_t cellsOfText(uint32_t x, const char* pt) {
  uint32_t cells = 0;
  for (const uint32_t allowed = x <= 20 ? 21 - x : x == 21 ? 1 : 0; cells < allowed && pt[cells]; cells++) {
  }
  return cells;
}

// Text cells from column `x` of text row `y` (at most 15) on, in `colors`.
// Returns the cells drawn.
uint32_t drawTextCells(uint32_t x, uint32_t y, const char* pt, uint32_t colors) {
  const uint32_t cells = cellsOfText(x, pt);
  CellColors = colors;
  drawCells(placeCells(CELL_WIDTH * (cells ? x : 0), 10 * y, cells), pt);
  return cells;
}

// Any cell: each glyph pixel a size x size square, clipped at the edges.
void drawScaledCell(int16_t x, int16_t y, const uint8_t* glyph, uint32_t colors, uint8_t size) {
  const uint16_t textColor = static_cast<uint16_t>(colors), bgColor = static_cast<uint16_t>(colors >> 16);
  for (int16_t i = 0; i < CELL_WIDTH; i++) {
    uint8_t line = i == CELL_WIDTH - 1 ? 0 : glyph[i];
    for (int16_t j = 0; j < CELL_HEIGHT; j++, line >>= 1) {
      if (!(line & 1) && textColor == bgColor) continue;
      ST7735_FillRect(static_cast<int16_t>(x + i * size), static_cast<int16_t>(y + j * size), size, size,
                      (line & 1) ? textColor : bgColor);
    }
  }
}

}  // namespace

void ST7735_DrawPixel(int16_t x, int16_t y, uint16_t color) {
  if (x < 0 || x >= _width || y < 0 || y >= _height) return;
  setAddrWindow(x, y, x, y);
  pushColor(color);
}

// Clipped in 32 bits, where x + w cannot overflow; the right and bottom
// bounds are exclusive.
void ST7735_FillRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t color) {
  const int32_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  const int32_t right = int32_t{x} + w > _width ? _width : int32_t{x} + w;
  const int32_t bottom = int32_t{y} + h > _height ? _height : int32_t{y} + h;
  if (left >= right || top >= bottom) return;
  setAddrWindow(static_cast<uint8_t>(left), static_cast<uint8_t>(top), static_cast<uint8_t>(right - 1),
                static_cast<uint8_t>(bottom - 1));
  const char hi = static_cast<char>(color >> 8), lo = static_cast<char>(color);
  for (uint32_t pixels = static_cast<uint32_t>((right - left) * (bottom - top)); pixels > 0; pixels--) {
    TFT_OutData(hi);
    TFT_OutData(lo);
  }
}

void ST7735_FillScreen(uint16_t color) { ST7735_FillRect(0, 0, _width, _height, color); }

void ST7735_DrawCharS(int16_t x, int16_t y, char c, int16_t textColor, int16_t bgColor, uint8_t size) {
  if (x >= _width || y >= _height || x + CELL_WIDTH * size - 1 < 0 || y + CELL_HEIGHT * size - 1 < 0) return;
  const uint32_t colors = packColors(textColor, bgColor);
  if (size == 1 && x >= 0 && y >= 0 && y + CELL_HEIGHT <= _height) {
    CellColors = colors;
    drawCells(placeCells(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 1), &c);
  } else {
    drawScaledCell(x, y, glyphOf(c), colors, size);
  }
}

uint32_t ST7735_DrawString(uint16_t x, uint16_t y, char* pt, int16_t textColor) {
  if (y > 15) return 0;
  return drawTextCells(x, y, pt, packColors(textColor, 0));
}

void ST7735_SetCursor(uint32_t newX, uint32_t newY) {
  if (newX > 20 || newY > 15) return;
  StX = newX;
  StY = newY;
}

// ---- Message lines ------------------------------------------------------------------

// Appends n's digits at Messageindex, most significant first, from a loop
// over the powers of ten rather than a frame per digit.
void fillmessage(uint32_t n) {
  uint32_t power = 1;
  while (n / power >= 10) power *= 10;
  for (; power > 0; power /= 10) {
    Message[Messageindex] = static_cast<char>('0' + n / power % 10);
    if (Messageindex <= 10) Messageindex++;
  }
}

void ST7735_OutUDec2(uint32_t n, uint32_t l) {
  Messageindex = 0;
  fillmessage(n);
  while (Messageindex <= 4) Message[Messageindex++] = ' ';
  Message[Messageindex] = 0;
  if (l <= 15) drawTextCells(14, l, Message, MESSAGE_COLOR);
}

void ST7735_Message(uint32_t d, uint32_t l, char* pt, int32_t value) {
  const uint32_t sl = 8 * d + l;
  if (d >= 2 || l >= 8) return;
  if (!takeLcd()) {
    ST7735_Dropped = ST7735_Dropped + 1;
    return;
  }
  drawTextCells(0, sl, pt, MESSAGE_COLOR);
  ST7735_OutUDec2(static_cast<uint32_t>(value), sl);
  releaseLcd();
}
