/*
 * Turns pixels back into characters in three layers. A cell is first reduced to column bytes in
 * the font's own layout, then compared with the glyphs, and the rows and the whole text are
 * assembled from the codes found. Only the font is stored; the panel is passed in on each call, so
 * one reader can serve any number of snapshots.
 */
#include "capture/ScreenText.h"

#include <array>

#include "Board.h"

namespace vb {

namespace {
using Cell = std::array<uint8_t, 6>;  // column bytes, bit 0 the top row

// The ink of a 6 x 8 cell as column bytes; nothing if it is not one text colour on one background.
std::optional<Cell> ink_of(const St7735& panel, unsigned x, unsigned y) {
  if (x + 6 > St7735::kWidth || y + 8 > St7735::kHeight) return std::nullopt;
  // The background comes from the top pixel of the sixth column alone; ink lower in that column
  // ends up in cell[5], which read_cell rejects.
  uint16_t background = panel.view_pixel(x + 5, y);
  std::optional<uint16_t> ink;
  Cell cell{};
  for (unsigned i = 0; i < 6; i++)
    for (unsigned j = 0; j < 8; j++) {
      uint16_t colour = panel.view_pixel(x + i, y + j);
      if (colour == background) continue;
      if (ink && *ink != colour) return std::nullopt;
      ink = colour;
      // Ink in rows 0 and 2 of a column gives 0x01 | 0x04 = 0x05.
      cell[i] |= uint8_t(1u << j);
    }
  return cell;
}
}  // namespace

// Resizing to 5 * 255 = 1275 bytes pads a short font with zeros, so the lookup for code 254 stays
// in bounds at index 1274.
ScreenText::ScreenText(std::vector<uint8_t> font) : font_(std::move(font)) { font_.resize(5 * kGlyphs); }

std::optional<ScreenText> ScreenText::from_board(Board& board) {
  std::optional<ElfSymbol> symbol = board.symbol("Font");
  if (!symbol) return std::nullopt;
  std::vector<uint8_t> font(5 * kGlyphs);
  if (!board.read_memory(symbol->address, font.data(), font.size())) return std::nullopt;
  return ScreenText(std::move(font));
}

std::optional<uint8_t> ScreenText::read_cell(const St7735& panel, unsigned x, unsigned y) const {
  std::optional<Cell> cell = ink_of(panel, x, y);
  if (!cell || (*cell)[5] != 0) return std::nullopt;
  auto matches = [&](unsigned code) {
    for (unsigned i = 0; i < 5; i++)
      if (font_[5 * code + i] != (*cell)[i]) return false;
    return true;
  };
  for (unsigned code = 32; code < 127; code++)
    if (matches(code)) return uint8_t(code);
  // Reached only when no code from 32 to 126 matched; the lowest matching code wins.
  for (unsigned code = 0; code < kGlyphs; code++)
    if (matches(code)) return uint8_t(code);
  return std::nullopt;
}

std::string ScreenText::row(const St7735& panel, unsigned row) const {
  std::string out;
  for (unsigned column = 0; column < kColumns; column++)
    out += char(read_cell(panel, 6 * column, 10 * row).value_or('?'));
  return out;
}

std::string ScreenText::text(const St7735& panel) const {
  std::string out;
  for (unsigned r = 0; r < kRows; r++) {
    std::string line = row(panel, r);
    // For an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + (r + 1 < kRows ? "\n" : "");
  }
  return out;
}

}  // namespace vb
