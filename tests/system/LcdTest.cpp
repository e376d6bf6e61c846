// The LCD as the application leaves it: the title line, the lidar values of
// the top half and the status page that a press of S2 draws on the bottom half.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "AppBoard.h"
#include "capture/ScreenText.h"

namespace system_test {
namespace {

constexpr double kLidarMm = 1000;  // the display shows 1000 * 3000 / 4095 mV and sensor 1's 318 mm
constexpr double kBlocksMs = 1000;  // about six lidar blocks of 16 frames
constexpr double kFirstPressMs = 50;
constexpr double kPageWaitMs = 2000;
constexpr unsigned kBottomHalf = 8;  // text row of the bottom half's line 0
constexpr size_t kNumberColumn = 14;

class Lcd {
 public:
  explicit Lcd(AppBoard& app) : app_(app), text_(vb::ScreenText::from_board(app.board)) {
    EXPECT_TRUE(text_.has_value()) << "the application has no font";
  }

  std::string row(unsigned row) const { return text_ ? text_->row(panel(), row) : std::string(); }
  // The number drawn from column 14 on; nullopt if there is none.
  std::optional<uint32_t> number(unsigned row) const {
    const std::string text = this->row(row);
    if (text.size() <= kNumberColumn || !std::isdigit(static_cast<unsigned char>(text[kNumberColumn]))) return std::nullopt;
    return uint32_t(std::stoul(text.substr(kNumberColumn)));
  }
  std::string label(unsigned row, size_t length) const { return this->row(row).substr(0, length); }
  const vb::St7735& panel() const { return app_.panel(); }

 private:
  AppBoard& app_;
  std::optional<vb::ScreenText> text_;
};

TEST(Lcd, ShowsTheTitleInWhiteOnTheFirstRow) {
  AppBoard app;
  app.runToPrompt();
  const Lcd lcd(app);
  EXPECT_EQ(lcd.row(0), padded("VORMALT Lab 2"));
  EXPECT_EQ(lcd.panel().view_pixel(0, 0), 0xFFFFu) << "the V's top left stroke";
  for (unsigned row = 5; row < vb::ScreenText::kRows; row++) EXPECT_EQ(lcd.row(row), padded("")) << row;
}

// The block's mean read as a 12-bit sample of 3000 mV, and as infrared
// sensor 1's reading, which saturates at 800 mm below 494.
struct MeanCase {
  const char* name;
  double lidarMm;
  const char *volts, *distance;
};

void PrintTo(const MeanCase& c, std::ostream* out) { *out << c.name; }

class TopHalf : public ::testing::TestWithParam<MeanCase> {};

TEST_P(TopHalf, ShowsTheLatestLidarMean) {
  const MeanCase& c = GetParam();
  AppBoard app;
  app.board.lidar().set_distance(c.lidarMm);
  app.runToPrompt();
  app.board.run_ms(kBlocksMs);
  const Lcd lcd(app);
  EXPECT_EQ(lcd.row(1), padded("Run length =  10"));
  EXPECT_EQ(lcd.row(2), padded(std::string("v(mV) =       ") + c.volts));
  EXPECT_EQ(lcd.row(3), padded(std::string("d(mm) =       ") + c.distance));
}

INSTANTIATE_TEST_SUITE_P(Lcd, TopHalf,
                         ::testing::Values(MeanCase{"mean_1000", kLidarMm, "732", "318"},
                                           MeanCase{"full_scale_4095", 4095, "3000", "68"},
                                           MeanCase{"below_494_saturates", 400, "293", "800"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lcd, S2PressDrawsTheStatusPage) {
  AppBoard app;
  app.board.launchpad().infrared().set_distance(300);
  app.runToPrompt();
  app.board.run_ms(kFirstPressMs);
  const uint32_t threadsBefore = app.threadsInUse();
  app.board.launchpad().s2().press();
  // Distance follows the sensor's samples while the page is drawn: the value
  // drawn is one that memory held during the drawing. The page is done when
  // its thread has ended.
  uint32_t nearest = app.word("Distance"), farthest = nearest;
  bool started = false;
  const bool done = app.runWhileNot(
      [&] {
        nearest = std::min(nearest, app.word("Distance"));
        farthest = std::max(farthest, app.word("Distance"));
        started = started || app.threadsInUse() > threadsBefore;
        return started && app.threadsInUse() == threadsBefore;
      },
      vb::kPicosPerMs, kPageWaitMs);
  ASSERT_TRUE(done) << "the status page's thread never ended";
  const Lcd lcd(app);
  const struct {
    const char* label;
    uint32_t low, high;  // the value drawn lies between what memory held before and after
  } lines[] = {
      {"myID        =", 5, 5},
      {"Distance(mm)=", nearest, farthest},
      {"Checks      =", 1, app.word("Checks")},
      {"DataLost    =", 0, 0},
      {"Jitter (cyc)=", 0, app.word("MaxJitter")},
      {"NumCreated  =", 5, 5},
  };
  for (unsigned line = 0; line < std::size(lines); line++) {
    const unsigned row = kBottomHalf + line;
    EXPECT_EQ(lcd.label(row, 13), lines[line].label) << row;
    const std::optional<uint32_t> value = lcd.number(row);
    ASSERT_TRUE(value.has_value()) << lcd.row(row);
    EXPECT_GE(*value, lines[line].low) << lcd.row(row);
    EXPECT_LE(*value, lines[line].high) << lcd.row(row);
  }
}

}  // namespace
}  // namespace system_test
