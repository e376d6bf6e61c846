// lcd_edges.elf once for each panel variant that ST7735_InitR accepts: the
// address windows the panel receives carry the variant's start offsets, a
// rectangle that runs past an edge fills up to that edge and not one pixel
// more, and the first and last character codes draw glyphs of the font.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Board.h"

namespace {

using vb::St7735;

constexpr uint8_t kCaset = 0x2A, kRaset = 0x2B, kRamwr = 0x2C;
constexpr size_t kFontBytes = 1275;

struct Window {
  unsigned x0, y0, x1, y1;
  uint32_t pixels;
  bool operator==(const Window&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Window& w) {
  return out << "columns " << w.x0 << ".." << w.x1 << ", rows " << w.y0 << ".." << w.y1 << ", " << w.pixels
             << " pixels";
}

// The rectangles of LcdEdgesProgram.cpp as they must reach the screen:
// clipped, in the order drawn; the ones wholly outside or empty send nothing.
struct Filled {
  Window window;
  uint16_t color;
};
const Filled kRectangles[] = {
    {{120, 20, 127, 29, 80}, 0xF800},   {{0, 40, 4, 49, 50}, 0x07E0},      {{30, 0, 39, 3, 40}, 0x001F},
    {{50, 150, 59, 159, 100}, 0xFFFF},  {{124, 156, 127, 159, 16}, 0xFFE0}, {{0, 0, 1, 1, 4}, 0xF81F},
    {{100, 60, 127, 62, 84}, 0x07FF},   {{0, 100, 127, 100, 128}, 0x7BEF},
};
constexpr unsigned kCharRow = 80, kCharColumns[] = {0, 6, 12};
constexpr unsigned kCodes[] = {0x00, 0xFE, 0xFF}, kGlyphs[] = {0, 254, 254};  // 255 draws the last glyph

struct Variant {
  const char* name;
  uint8_t flag;
  unsigned columnStart, rowStart;
};
const Variant kNone{"none", 0, 0, 0}, kGreenTab{"green_tab", 1, 2, 1}, kRedTab{"red_tab", 2, 0, 0},
    kBlackTab{"black_tab", 3, 0, 0};

void PrintTo(const Variant& v, std::ostream* out) { *out << v.name; }

class PanelVariant : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(board.load_elf(LCD_ELF_DIR "/lcd_edges.elf", &error)) << error;
    const uint8_t flag = GetParam().flag;
    ASSERT_TRUE(board.write_memory(board.symbol_address("LcdPanelVariant"), &flag, 1));
    panel().set_command_log(true);
    const vb::StopInfo stop = board.run_ms(5000);
    ASSERT_EQ(stop.reason, vb::Stop::Exit) << stop.message;
    ASSERT_EQ(stop.exit_status, 0) << board.output();
  }
  St7735& panel() { return board.launchpad().lcd().panel(); }

  // Every CASET, RASET, RAMWR group of the log, in panel coordinates.
  std::vector<Window> windows() {
    std::vector<Window> found;
    const auto& log = panel().command_log();
    for (size_t i = 2; i < log.size(); i++) {
      if (log[i].opcode != kRamwr || log[i - 2].opcode != kCaset || log[i - 1].opcode != kRaset) continue;
      const auto& c = log[i - 2].params;
      const auto& r = log[i - 1].params;
      if (c.size() != 4 || r.size() != 4) continue;
      found.push_back({unsigned(c[0] << 8 | c[1]), unsigned(r[0] << 8 | r[1]), unsigned(c[2] << 8 | c[3]),
                       unsigned(r[2] << 8 | r[3]), log[i].pixels_written});
    }
    return found;
  }
  Window shifted(const Window& w) const {
    const Variant& v = GetParam();
    return {w.x0 + v.columnStart, w.y0 + v.rowStart, w.x1 + v.columnStart, w.y1 + v.rowStart, w.pixels};
  }

  vb::Board board;
};

TEST_P(PanelVariant, WindowsCarryTheStartOffsets) {
  const std::vector<Window> sent = windows();
  ASSERT_GE(sent.size(), 1 + std::size(kRectangles));
  EXPECT_EQ(sent[0], shifted({0, 0, 127, 159, 128 * 160})) << "the screen cleared at start-up";
  for (size_t i = 0; i < std::size(kRectangles); i++)
    EXPECT_EQ(sent[1 + i], shifted(kRectangles[i].window)) << "rectangle " << i;
  const Window firstCharPixel = sent[1 + std::size(kRectangles)];
  EXPECT_EQ(firstCharPixel, shifted({0, kCharRow, 0, kCharRow, 1})) << "characters come right after";
}

// The board's module is a red-tab panel: what it shows is checked for the
// variants that address it at offset 0.
class OffsetZeroVariant : public PanelVariant {};

TEST_P(OffsetZeroVariant, RectanglesFillUpToTheEdgesAndNoFurther) {
  std::array<std::array<uint16_t, St7735::kWidth>, St7735::kHeight> expected{};
  for (const Filled& f : kRectangles) {
    for (unsigned y = f.window.y0; y <= f.window.y1; y++)
      for (unsigned x = f.window.x0; x <= f.window.x1; x++) expected[y][x] = f.color;
  }
  unsigned wrong = 0;
  for (unsigned y = 0; y < St7735::kHeight; y++) {
    for (unsigned x = 0; x < St7735::kWidth; x++) {
      if (y >= kCharRow && y < kCharRow + 8 && x < 18) continue;  // the character cells
      if (panel().view_pixel(x, y) != expected[y][x] && wrong++ < 10)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << panel().view_pixel(x, y) << " not "
                      << expected[y][x];
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_P(OffsetZeroVariant, FirstAndLastCodesDrawGlyphsOfTheFont) {
  std::vector<uint8_t> font(kFontBytes);
  ASSERT_TRUE(board.read_memory(board.symbol_address("Font"), font.data(), font.size()));
  for (size_t c = 0; c < std::size(kCodes); c++) {
    for (unsigned i = 0; i < 6; i++) {
      const uint8_t column = i < 5 ? font[5 * kGlyphs[c] + i] : 0;
      for (unsigned j = 0; j < 8; j++) {
        const uint16_t want = (column >> j) & 1 ? 0xFFFF : 0x0000;
        EXPECT_EQ(panel().view_pixel(kCharColumns[c] + i, kCharRow + j), want)
            << "code " << kCodes[c] << " column " << i << " row " << j;
      }
    }
  }
}

const auto kVariantName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Lcd, PanelVariant, ::testing::Values(kNone, kGreenTab, kRedTab, kBlackTab), kVariantName);
INSTANTIATE_TEST_SUITE_P(Lcd, OffsetZeroVariant, ::testing::Values(kNone, kRedTab, kBlackTab), kVariantName);

}  // namespace
