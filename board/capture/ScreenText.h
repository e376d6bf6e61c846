// Reads the LCD's text: each cell of the firmware's 21 x 16 grid (6 x 8
// pixels at column 6c, row 10r, scale 1) is matched against the firmware's
// own 5 x 7 font, read from the ELF's `Font` symbol. A cell's background is
// the colour of its blank sixth column; every other colour in it is ink.
// Printable ASCII wins where glyphs look alike; a cell that matches no glyph
// reads as '?' in rows and as nothing from read_cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/St7735.h"

namespace vb {

class Board;

class ScreenText {
 public:
  static constexpr unsigned kColumns = 21, kRows = 16, kGlyphs = 255;

  explicit ScreenText(std::vector<uint8_t> font);  // 5 bytes per code 0..254
  // The font of the program loaded on the board; nothing if it has no `Font`.
  static std::optional<ScreenText> from_board(Board& board);

  // The code drawn with its cell's top left at pixel (x, y) of the view.
  std::optional<uint8_t> read_cell(const St7735& panel, unsigned x, unsigned y) const;
  std::string row(const St7735& panel, unsigned row) const;  // 21 characters
  // Every row with trailing blanks removed, joined by newlines.
  std::string text(const St7735& panel) const;

 private:
  std::vector<uint8_t> font_;
};

}  // namespace vb
