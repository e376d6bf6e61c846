// lcd_screen.elf on the board with the ST7735 module on SPI1: the panel
// receives the red-tab start-up byte for byte, and the screen the program
// leaves reads back as the text it drew.
#include <gtest/gtest.h>

#include <vector>

#include "Board.h"
#include "capture/ScreenText.h"

namespace {

using vb::St7735;

// The program runs once for the whole suite, and the tests only inspect the board it leaves
// behind. They share it through static members, so a test that ran the board further would change
// what the others see.
class LcdScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board = new vb::Board;
    std::string error;
    ASSERT_TRUE(board->load_elf(LCD_ELF_DIR "/lcd_screen.elf", &error)) << error;
    // The log has to be on before the run, because the comparison starts at the first command the
    // panel receives.
    panel().set_command_log(true);
    stop = board->run_ms(5000);
  }
  static void TearDownTestSuite() {
    delete board;
  }
  static St7735& panel() { return board->launchpad().lcd().panel(); }

  // Null until SetUpTestSuite allocates it; the suite owns it and frees it in TearDownTestSuite.
  static inline vb::Board* board;
  static inline vb::StopInfo stop;
};

// An Exit stop means the program ended by itself within the 5000 ms; only then does its status
// tell whether its checks held.
TEST_F(LcdScreenTest, ProgramPassesItsOwnChecks) {
  EXPECT_EQ(stop.reason, vb::Stop::Exit) << stop.message;
  EXPECT_EQ(stop.exit_status, 0) << board->output();
}

// Opcodes and parameters of the red-tab start-up, as the panel saw them.
TEST_F(LcdScreenTest, PanelReceivesTheRedTabStartUp) {
  struct Expected {
    uint8_t opcode;
    std::vector<uint8_t> params;
  };
  // Order counts, since entry i is compared with logged command i. The last three entries open the
  // full-screen window and start the pixel write, whose data is counted in pixels_written and not
  // in params.
  const Expected start_up[] = {
      {0x01, {}}, {0x11, {}}, {0xB1, {0x01, 0x2C, 0x2D}}, {0xB2, {0x01, 0x2C, 0x2D}},
      {0xB3, {0x01, 0x2C, 0x2D, 0x01, 0x2C, 0x2D}}, {0xB4, {0x07}}, {0xC0, {0xA2, 0x02, 0x84}}, {0xC1, {0xC5}},
      {0xC2, {0x0A, 0x00}}, {0xC3, {0x8A, 0x2A}}, {0xC4, {0x8A, 0xEE}}, {0xC5, {0x0E}}, {0x20, {}}, {0x36, {0xC8}},
      {0x3A, {0x05}}, {0x2A, {0, 0, 0, 0x7F}}, {0x2B, {0, 0, 0, 0x9F}},
      {0xE0, {0x02, 0x1C, 0x07, 0x12, 0x37, 0x32, 0x29, 0x2D, 0x29, 0x25, 0x2B, 0x39, 0x00, 0x01, 0x03, 0x10}},
      {0xE1, {0x03, 0x1D, 0x07, 0x06, 0x2E, 0x2C, 0x29, 0x2D, 0x2E, 0x2E, 0x37, 0x3F, 0x00, 0x00, 0x02, 0x10}},
      {0x13, {}}, {0x29, {}}, {0x2A, {0, 0, 0, 127}}, {0x2B, {0, 0, 0, 159}}, {0x2C, {}}};
  const auto& log = panel().command_log();
  // Drawing the text adds further commands, so the log may be longer; a shorter one must stop
  // here, before the loop indexes past its end.
  ASSERT_GE(log.size(), std::size(start_up));
  for (size_t i = 0; i < std::size(start_up); i++) {
    EXPECT_EQ(log[i].opcode, start_up[i].opcode) << "command " << i;
    EXPECT_EQ(log[i].params, start_up[i].params) << "command " << i;
  }
  EXPECT_EQ(log[std::size(start_up) - 1].pixels_written, 128u * 160u) << "the screen cleared in one window";
  EXPECT_EQ(panel().bytes_ignored(), 0u) << "nothing sent while the panel was in reset or settling";
  EXPECT_EQ(panel().unknown_commands(), 0u);
  EXPECT_EQ(panel().parameter_errors(), 0u);
  EXPECT_TRUE(panel().display_on());
  EXPECT_FALSE(panel().sleeping());
}

TEST_F(LcdScreenTest, ScreenReadsBackAsTheTextDrawn) {
  std::optional<vb::ScreenText> reader = vb::ScreenText::from_board(*board);
  ASSERT_TRUE(reader);
  // Every string is a full row of 21 characters, so the trailing blanks also prove that nothing
  // else is left there. Rows not listed are not checked.
  const std::pair<unsigned, std::string> rows[] = {
      {0, "LCD text 0123 Aa     "}, {1, "Run length =  42     "}, {2, "                     "},
      {3, "Run length =  7      "}, {5, "abcdefghijklmnopqrstu"}, {6, "                     "},
      {8, "                     "}, {13, "NumCreated  = 1234567"}};
  for (const auto& [row, text] : rows) EXPECT_EQ(reader->row(panel(), row), text) << "row " << row;
  // Text rows are 10 pixels apart, so y = 131 is the second pixel line of row 13. Column 0 there
  // is the upright stroke of the N, as it is of the L at (0, 0), so both pixels show the text
  // colour and not the background.
  EXPECT_EQ(panel().view_pixel(0, 10 * 13 + 1), 0x07FFu) << "message lines in cyan";
  EXPECT_EQ(panel().view_pixel(0, 0), 0xFFFFu) << "the title in white";
}

}  // namespace
