// The ST7735 module: command parsing, the address window and its wrap, the
// MADCTL orientations, pixel formats, reset timing, the picture as a PNG, and
// the wiring on SPI1's pins with the D/C and reset lines.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "ChipFixture.h"
#include "capture/LcdSnapshots.h"
#include "capture/Png.h"
#include "capture/ScreenText.h"
#include "devices/LcdWiring.h"

namespace chiptest {
namespace {

constexpr uint8_t kCaset = 0x2A, kRaset = 0x2B, kRamwr = 0x2C, kMadctl = 0x36, kColmod = 0x3A;

// Feeds the panel directly through receive(), without SPI or pins. The members are public because
// the free function draw_cell() calls draw_pixel() on the fixture.
class St7735Test : public ChipTest {
 public:
  St7735Test() {
    run_for(kSettle);  // out of the power-on settling
    cmd(0x11);
    // 16 bits per pixel, the format pixels() relies on; a test that changes COLMOD must send its
    // pixel bytes itself.
    cmd(kColmod, {0x05});
  }
  // The second argument of receive() stands for the D/C line: false for the opcode, true for its
  // parameters.
  void cmd(uint8_t opcode, std::initializer_list<uint8_t> params = {}) {
    panel.receive(opcode, false);
    for (uint8_t p : params) panel.receive(p, true);
  }
  // Both corners are inclusive, so (10, 20, 11, 21) holds four pixels. RAMWR comes last because it
  // makes the data bytes that follow count as pixels, starting at the first corner.
  void window(uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1) {
    cmd(kCaset, {0, x0, 0, x1});
    cmd(kRaset, {0, y0, 0, y1});
    cmd(kRamwr);
  }
  void pixels(std::initializer_list<uint16_t> colours) {
    for (uint16_t c : colours) {
      panel.receive(c >> 8, true);
      panel.receive(c & 0xFF, true);
    }
  }
  void draw_pixel(uint8_t x, uint8_t y, uint16_t colour) {
    window(x, y, x, y);
    pixels({colour});
  }
  static constexpr Picos kSettle = 121 * kMs;
  St7735 panel{m};
};

TEST_F(St7735Test, WindowFillsRowByRowAndWraps) {
  window(10, 20, 11, 21);
  pixels({1, 2, 3, 4, 5});
  EXPECT_EQ(panel.memory_pixel(10, 20), 5u) << "the fifth pixel wraps to the window's start";
  EXPECT_EQ(panel.memory_pixel(11, 20), 2u);
  EXPECT_EQ(panel.memory_pixel(10, 21), 3u);
  EXPECT_EQ(panel.memory_pixel(11, 21), 4u);
  EXPECT_EQ(panel.memory_pixel(12, 20), 0u);
  // After the wrap the next pixel would go to (11, 20). The 0x00 command ends the memory write, so
  // the 9 must not replace the 2 there.
  cmd(0x00);
  pixels({9});
  EXPECT_EQ(panel.memory_pixel(11, 20), 2u) << "data after another command is no pixel";
}

TEST_F(St7735Test, SetUpCommandsAreCheckedForTheirParameterCounts) {
  cmd(0xB1, {0x01, 0x2C, 0x2D});
  cmd(0xE0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  cmd(0x20);
  EXPECT_EQ(panel.parameter_errors(), 0u);
  cmd(0xC1, {0xC5, 0x00});
  // The next opcode closes the parameter list of 0xC1, so the count is read after it.
  cmd(0x00);
  EXPECT_EQ(panel.parameter_errors(), 1u);
  cmd(0x77);
  EXPECT_EQ(panel.unknown_commands(), 1u);
}

struct OrientationCase {
  uint8_t madctl;
  unsigned column, row;  // where logical (1, 2) lands in memory
};

// Memory is 128 x 160, so mirroring turns column 1 into 127 - 1 = 126 and row 2 into 159 - 2 =
// 157. 0xA0 shows the order: (1, 2) is first exchanged to (2, 1), then the row is mirrored to 159
// - 1 = 158.
TEST_F(St7735Test, MadctlMirrorsAndExchanges) {
  const OrientationCase cases[] = {{0x00, 1, 2},   {0x40, 126, 2},  {0x80, 1, 157},
                                   {0xC8, 126, 157}, {0x20, 2, 1}, {0xA0, 2, 158}};
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "MADCTL " << std::hex << int(c.madctl));
    cmd(kMadctl, {c.madctl});
    window(1, 2, 1, 2);
    pixels({0x1234});
    EXPECT_EQ(panel.memory_pixel(c.column, c.row), 0x1234u);
    // Clears the pixel while the same MADCTL still applies, so the write lands on the same memory
    // cell.
    window(1, 2, 1, 2);
    pixels({0});
  }
  cmd(kMadctl, {0xC8});
  window(0, 0, 0, 0);
  pixels({0xF800});
  EXPECT_EQ(panel.view_pixel(0, 0), 0xF800u) << "MY|MX puts (0, 0) at the top left of the view";
}

// With 0x06 a pixel takes three bytes, and the top 5, 6 and 5 bits are kept: 00 FC 00 becomes
// 0x07E0. With 0x03 two pixels share three bytes: F0 00 0F splits into F00 and 00F, and a 4-bit F
// widens to the full 5-bit 0x1F.
TEST_F(St7735Test, PixelFormatsFollowColmod) {
  cmd(kColmod, {0x06});
  window(0, 0, 1, 0);
  for (uint8_t b : {0xF8, 0x00, 0x00, 0x00, 0xFC, 0x00}) panel.receive(b, true);
  EXPECT_EQ(panel.memory_pixel(0, 0), 0xF800u);
  EXPECT_EQ(panel.memory_pixel(1, 0), 0x07E0u);
  cmd(kColmod, {0x03});
  window(0, 0, 1, 0);
  for (uint8_t b : {0xF0, 0x00, 0x0F}) panel.receive(b, true);
  EXPECT_EQ(panel.memory_pixel(0, 0), 0xF800u);
  EXPECT_EQ(panel.memory_pixel(1, 0), 0x001Fu);
}

// Time moves only in run_for(), so the pulse widths and the settling time are exact. COLMOD tells
// whether a reset happened: the fixture set 0x05, and a reset brings back 0x06.
TEST_F(St7735Test, ResetIgnoresCommandsUntilSettledAndKeepsMemory) {
  window(0, 0, 0, 0);
  pixels({0xABCD});
  panel.set_reset_pin(false);
  run_for(5 * kUs);
  panel.set_reset_pin(true);
  EXPECT_EQ(panel.colmod(), 0x05) << "a 5 us spike is no reset";
  panel.set_reset_pin(false);
  cmd(0x29);
  EXPECT_FALSE(panel.display_on()) << "held in reset";
  run_for(10 * kUs);
  panel.set_reset_pin(true);
  EXPECT_EQ(panel.colmod(), 0x06);
  EXPECT_TRUE(panel.sleeping());
  run_for(119 * kMs);
  cmd(0x29);
  EXPECT_FALSE(panel.display_on()) << "settling for 120 ms after a reset while awake";
  run_for(2 * kMs);
  cmd(0x29);
  EXPECT_TRUE(panel.display_on());
  EXPECT_EQ(panel.memory_pixel(0, 0), 0xABCDu);
  // The two ignored bytes are the 0x29 sent while reset was held and the one sent 119 ms after its
  // release; the third, at 121 ms, took effect.
  EXPECT_EQ(panel.bytes_ignored(), 2u);
}

TEST_F(St7735Test, PictureWrittenAsPngReadsBack) {
  cmd(kMadctl, {0xC8});
  // Without display on, the picture would be the blank white panel and not the memory.
  cmd(0x29);
  window(0, 0, 0, 0);
  pixels({0xF800});
  std::string path = testing::TempDir() + "st7735_picture.png";
  ASSERT_TRUE(write_png(path, {St7735::kWidth, St7735::kHeight, panel.picture()}));
  std::optional<RgbImage> image = read_png(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 128u);
  EXPECT_EQ(image->height, 160u);
  EXPECT_EQ(image->pixels[0], (Rgb{255, 0, 0})) << "BGR glass shows the top bits as red";
  EXPECT_EQ(image->pixels[1], (Rgb{0, 0, 0}));
  cmd(0x21);
  EXPECT_EQ(panel.picture()[1], (Rgb{255, 255, 255})) << "inverted";
  cmd(0x28);
  // Inversion is still on, so the red pixel would show as cyan if the memory were visible; white
  // proves that it is not.
  EXPECT_EQ(panel.picture()[0], (Rgb{255, 255, 255})) << "display off shows the blank panel";
  std::remove(path.c_str());
}

// A 6 x 8 cell at (x, y) of the view, column bytes as the font stores them.
void draw_cell(St7735Test& t, uint8_t x, uint8_t y, const std::array<uint8_t, 5>& columns, uint16_t ink,
               uint16_t second_ink);

// A font with only 'H' and 'i'.
std::vector<uint8_t> font_of_h_and_i() {
  // Five column bytes per glyph, indexed by character code, so 'H' (72) starts at byte 360. Other
  // glyphs stay zero, which is why empty cells can read as blanks.
  std::vector<uint8_t> font(5 * ScreenText::kGlyphs, 0);
  const std::array<uint8_t, 5> h = {0x7F, 0x08, 0x08, 0x08, 0x7F}, i = {0x00, 0x44, 0x7D, 0x40, 0x00};
  std::copy(h.begin(), h.end(), font.begin() + 5 * 'H');
  std::copy(i.begin(), i.end(), font.begin() + 5 * 'i');
  return font;
}

TEST_F(St7735Test, TextReadsBackThroughTheFont) {
  const std::array<uint8_t, 5> h = {0x7F, 0x08, 0x08, 0x08, 0x7F}, i = {0x00, 0x44, 0x7D, 0x40, 0x00};
  cmd(kMadctl, {0xC8});
  draw_cell(*this, 0, 10, h, 0x07FF, 0x07FF);
  draw_cell(*this, 6, 10, i, 0xF800, 0xF800);
  // The second ink colours the top row of the cell, where the outer columns of the H have their
  // two highest pixels.
  draw_cell(*this, 12, 10, h, 0x07FF, 0x001F);  // two inks: no text
  // The middle column is 0x0C instead of 0x08, a single extra pixel, so a near match must not pass
  // as an H.
  draw_cell(*this, 18, 10, {0x7F, 0x08, 0x0C, 0x08, 0x7F}, 0x07FF, 0x07FF);  // no such glyph
  ScreenText reader(font_of_h_and_i());
  EXPECT_EQ(reader.row(panel, 1), "Hi??                 ");
  EXPECT_EQ(reader.read_cell(panel, 0, 10), uint8_t('H'));
  EXPECT_FALSE(reader.read_cell(panel, 1, 10)) << "a cell off the grid matches no glyph";
}

// Running 11 ms first puts the later checks 1 ms after a period ends, at 21 and 31 ms. Deleting
// the file between them makes its presence proof of a new write. Turning the display on counts as
// a change, though the memory stays the same.
TEST_F(St7735Test, SnapshotsRewriteThePictureOnlyAfterChanges) {
  std::string path = testing::TempDir() + "st7735_snapshots.png";
  std::remove(path.c_str());
  LcdSnapshots snapshots(m, panel, 10 * kMs, png_writer(path));
  run_for(11 * kMs);
  ASSERT_TRUE(read_png(path)) << "the first period writes the picture";
  std::remove(path.c_str());
  run_for(10 * kMs);
  EXPECT_FALSE(read_png(path)) << "nothing changed, nothing written";
  cmd(0x29);
  run_for(10 * kMs);
  EXPECT_TRUE(read_png(path));
  std::remove(path.c_str());
}

// A missing file gives a marker text, so it can't be mistaken for an empty one.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(no file)");
}

// The text file follows the screen: written after the first period and after
// each change, whole, with the rows' trailing blanks removed.
TEST_F(St7735Test, TextSnapshotsFollowTheScreen) {
  const std::string path = testing::TempDir() + "st7735_snapshots.txt";
  std::remove(path.c_str());
  cmd(kMadctl, {0xC8});
  draw_cell(*this, 6, 10, {0x7F, 0x08, 0x08, 0x08, 0x7F}, 0xFFFF, 0xFFFF);
  LcdSnapshots snapshots(m, panel, 10 * kMs, text_writer(path, ScreenText(font_of_h_and_i())));
  run_for(11 * kMs);
  const std::string blank_rows(15, '\n');  // row 1 ended, then rows 2 to 15 empty and ended
  // Row 0 is empty, and the H drawn at x = 6 is in the second 6-pixel cell, so its leading blank
  // is kept.
  EXPECT_EQ(file_text(path), "\n H" + blank_rows);
  draw_cell(*this, 12, 10, {0x00, 0x44, 0x7D, 0x40, 0x00}, 0xFFFF, 0xFFFF);
  run_for(10 * kMs);
  EXPECT_EQ(file_text(path), "\n Hi" + blank_rows);
  EXPECT_EQ(file_text(path + ".part"), "(no file)");
  std::remove(path.c_str());
}

// Bit 0 of a column byte is the top row, so 0x7F fills rows 0 to 6. The sixth column is the gap
// between characters. Unset pixels are written as 0 too, so a cell fully replaces what was there.
// Callers set MADCTL to 0xC8 first, which makes x and y count from the top left of the view.
void draw_cell(St7735Test& t, uint8_t x, uint8_t y, const std::array<uint8_t, 5>& columns, uint16_t ink,
               uint16_t second_ink) {
  for (unsigned column = 0; column < 6; column++)
    for (unsigned row = 0; row < 8; row++) {
      bool set = column < 5 && (columns[column] >> row & 1);
      t.draw_pixel(x + column, y + row, set ? (row == 0 ? second_ink : ink) : 0);
    }
}

// Through SPI1 and the pads, as the firmware drives them.
class LcdWiringTest : public ChipTest {
 protected:
  void route_spi_pins(uint32_t function) {
    for (unsigned n : {23u, 25u, 26u}) wr(Iomux::kBase + 4 * n, 0x80 | function);
  }
  // Leaves the SPI pins unrouted, so a test must call route_spi_pins() before bytes can reach the
  // module. Raising PB15 releases the reset, and the 121 ms outlast the settling time in which
  // commands are ignored.
  void setup(uint32_t ctl0 = 0x27) {
    power_up(Gpio::kBaseB);
    wr(Iomux::kBase + 4 * 33, 0x81);  // PB16 D/C
    wr(Iomux::kBase + 4 * 32, 0x81);  // PB15 reset
    wr(Gpio::kBaseB + Gpio::kDoe, (1u << 16) | (1u << 15));
    wr(Gpio::kBaseB + Gpio::kDoutSet, 1u << 15);
    power_up(Spi::kBase);
    wr(Spi::kBase + 0x1004, 0x8);
    wr(Spi::kBase + 0x1108, 1);
    wr(Spi::kBase + 0x1100, ctl0);
    wr(Spi::kBase + 0x1104, 0x15);
    run_for(121 * kMs);
  }
  // D/C must be set before the byte is written and stay until its frame has ended. Without the 5
  // us wait, the next call could change the line while this byte is still being shifted out.
  void send(uint8_t byte, bool data) {
    wr(Gpio::kBaseB + (data ? Gpio::kDoutSet : Gpio::kDoutClr), 1u << 16);
    wr(Spi::kBase + 0x1140, byte);
    run_for(5 * kUs);
  }
  LcdWiring& lcd = launchpad.lcd();
};

TEST_F(LcdWiringTest, DataCommandLineSelectsAndIomuxRoutes) {
  setup();
  lcd.panel().set_command_log(true);
  send(0x3A, false);  // IOMUX not yet routed: nothing reaches the module
  EXPECT_TRUE(lcd.panel().command_log().empty());
  route_spi_pins(3);
  send(0x3A, false);
  send(0x05, true);
  send(0x29, false);
  // 0x05 is logged as a parameter of 0x3A and not as a command, which shows that PB16 reached the
  // module as D/C.
  ASSERT_EQ(lcd.panel().command_log().size(), 2u);
  EXPECT_EQ(lcd.panel().command_log()[0].opcode, 0x3A);
  EXPECT_EQ(lcd.panel().command_log()[0].params, std::vector<uint8_t>{0x05});
  EXPECT_EQ(lcd.panel().colmod(), 0x05);
  EXPECT_EQ(chip.pads().level(PB(6)), PinLevel::High) << "CS0 released between frames";
  // A low pulse of 20 us is long enough for a reset, which returns COLMOD from 0x05 to 0x06.
  wr(Gpio::kBaseB + Gpio::kDoutClr, 1u << 15);
  run_for(20 * kUs);
  wr(Gpio::kBaseB + Gpio::kDoutSet, 1u << 15);
  EXPECT_EQ(lcd.panel().colmod(), 0x06) << "the reset line reached the module";
}

// The module's CS is wired to CS0 (PB6): with CTL0.CSSEL choosing CS1 SPI1
// asserts a line with no module on it, and PB6 never selects the panel.
TEST_F(LcdWiringTest, OnlyChipSelectZeroReachesTheModule) {
  setup(0x27 | (1u << 12));
  // Routing and bytes are the same as in the test above, so the empty log comes from the chip
  // select alone.
  route_spi_pins(3);
  lcd.panel().set_command_log(true);
  send(0x3A, false);
  send(0x05, true);
  EXPECT_TRUE(lcd.panel().command_log().empty());
  // The select is active low, so any level but Low leaves the module unselected; PB6 need not be
  // driven High.
  EXPECT_NE(chip.pads().level(PB(6)), PinLevel::Low);
}

}  // namespace
}  // namespace chiptest
