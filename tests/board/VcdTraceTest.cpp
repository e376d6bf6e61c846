// The VCD logic trace: a header GTKWave and sigrok accept, every traced pin
// declared by name, initial values, and value changes in time order with
// nanosecond stamps of simulated time.
#include <fstream>
#include <map>
#include <sstream>

#include "ChipFixture.h"
#include "capture/VcdWriter.h"

namespace chiptest {
namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class VcdTest : public ChipTest {
 protected:
  // One file per test: CTest runs the tests of this fixture side by side.
  std::string path = ::testing::TempDir() + "chip_vcd_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vcd";
};

TEST_F(VcdTest, TraceIsWellFormedAndOrdered) {
  constexpr uint32_t kB = 0x400A2000u;
  power_up(kB);
  run_for(1 * kUs);
  Picos attached = m.now();
  VcdWriter vcd(path);
  ASSERT_TRUE(vcd.ok());
  vcd.attach(chip.pads());
  wr(0x40428000u + 4 * 58, 0x81);  // PB27 GPIO
  Picos driven = m.now();
  wr(kB + 0x12C0, 1u << 27);  // drives its low latch
  run_for(5 * kUs);
  Picos toggled = m.now();
  wr(kB + 0x12B0, 1u << 27);
  wr(0x40428000u + 4 * 49, 0x00060081);  // PB21 pulled up: z -> 1
  vcd.close();

  std::vector<std::string> lines = read_lines(path);
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[1], "$timescale 1ns $end");
  std::map<std::string, std::string> id_of;  // pin name -> identifier
  size_t i = 3;
  for (; i < lines.size() && lines[i].starts_with("$var wire 1 "); ++i) {
    std::istringstream var(lines[i].substr(12));
    std::string id, name;
    var >> id >> name;
    id_of[name] = id;
  }
  EXPECT_EQ(id_of.size(), kTracedPins.size());
  for (Pin pin : kTracedPins) EXPECT_TRUE(id_of.count(pin_name(pin))) << pin_name(pin);
  EXPECT_EQ(lines[i], "$upscope $end");
  EXPECT_EQ(lines[i + 1], "$enddefinitions $end");
  EXPECT_EQ(lines[i + 2], "#" + std::to_string(attached / kNs));
  EXPECT_EQ(lines[i + 3], "$dumpvars");
  EXPECT_EQ(lines[i + 4], "z" + id_of["PA0"]) << "nothing drives PA0 yet";
  ASSERT_EQ(lines[i + 4 + kTracedPins.size()], "$end");

  std::vector<std::string> changes(lines.begin() + long(i + 5 + kTracedPins.size()), lines.end());
  std::vector<std::string> expected = {"#" + std::to_string(driven / kNs),
                                       "0" + id_of["PB27"],
                                       "#" + std::to_string(toggled / kNs),
                                       "1" + id_of["PB27"],
                                       "#" + std::to_string((toggled + 62'500) / kNs),
                                       "1" + id_of["PB21"]};
  EXPECT_EQ(changes, expected);
}

TEST_F(VcdTest, ClosedTraceStopsListening) {
  {
    VcdWriter vcd(path, {PB(22)});
    vcd.attach(chip.pads());
  }
  chip.pads().configure(PB(22), PadConfig::decode(0x20081));  // would be a change
  std::vector<std::string> lines = read_lines(path);
  EXPECT_EQ(lines.back(), "$end") << "nothing after the initial values";
}

}  // namespace
}  // namespace chiptest
