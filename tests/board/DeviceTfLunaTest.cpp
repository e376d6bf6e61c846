// The TF-Luna model seen from the host's end of its serial line: frames at
// the frame rate with the profile's distance, the commands and their answers,
// settings kept across a reset only when saved, and repeatable corruption.
#include <gtest/gtest.h>

#include "ChipFixture.h"
#include "devices/TfLuna.h"

namespace chiptest {
namespace {

using Bytes = std::vector<uint8_t>;

// What the host decoded: the device's frames and its answers, in order.
struct Stream {
  std::vector<tfluna::Frame> frames;
  std::vector<Bytes> answers;
};

// Walks the bytes by header: a frame has a fixed size, an answer carries its whole length in its
// second byte. Checksums are not looked at, so a corrupted frame still counts as a frame. A frame
// cut off at the end of the text is reported as stray bytes, so callers must stop the machine
// between frames.
Stream split(const std::string& text) {
  Stream s;
  const Bytes bytes(text.begin(), text.end());
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] == tfluna::kFrameHeader && i + tfluna::kFrameSize <= bytes.size()) {
      tfluna::Frame f;
      std::copy_n(bytes.begin() + i, tfluna::kFrameSize, f.begin());
      s.frames.push_back(f);
      i += tfluna::kFrameSize;
    } else if (bytes[i] == tfluna::kCommandHeader && i + 1 < bytes.size() && i + bytes[i + 1] <= bytes.size()) {
      s.answers.emplace_back(bytes.begin() + i, bytes.begin() + i + bytes[i + 1]);
      i += bytes[i + 1];
    } else {
      ADD_FAILURE() << "stray byte " << int(bytes[i]) << " at " << i;
      ++i;
    }
  }
  return s;
}

// The distance is little-endian, in the unit of the current format: 0xD2, 0x04 is 210 + 1024 =
// 1234.
unsigned distance(const tfluna::Frame& f) { return f[2] | f[3] << 8; }

// The second byte is the command's length and the last is the low byte of the sum of those before
// it: 0x5A + 0x05 + 0x05 + 0x06 = 0x6A. The rate is little-endian, so 0x64, 0x00 is 100 Hz.
const Bytes kFormatMm{0x5A, 0x05, 0x05, 0x06, 0x6A}, kRate100{0x5A, 0x06, 0x03, 0x64, 0x00, 0xC7},
    kSave{0x5A, 0x04, 0x11, 0x6F}, kReset{0x5A, 0x04, 0x02, 0x60};
constexpr Picos kPeriod = 10 * kMs, kBoot = TfLuna::kBootTime;
// A character is 10 bits on the line, about 86.806 us, so a frame takes about 0.78 ms. Tests add
// this to a frame's start time to have all of it received.
constexpr Picos kFrameBytesTime = 9 * 86'806'000;  // 9 characters at 115200 baud, rounded up

class TfLunaTest : public ::testing::Test {
 protected:
  TfLunaTest() { load_spin_loop(m); }

  void send(const Bytes& bytes) { host.send(std::string(bytes.begin(), bytes.end())); }
  void run_until(Picos t) { m.run_until(t); }
  // Splits everything received since the last clear, so counts add up over a test unless it calls
  // host.clear().
  Stream seen() { return split(host.received()); }

  Machine m;
  SerialLine to_device, to_host;
  // The two ends take the same lines in opposite order, so what one sends the other receives. The
  // machine and lines are declared first because members are constructed in that order and the
  // later ones refer to them.
  SerialPeer device_end{m, to_device, to_host}, host{m, to_host, to_device};
  // 1234 mm reads as 123 in centimetres and 1234 in millimetres, so a frame's distance shows which
  // format is in force.
  TfLuna lidar{m, device_end, DistanceProfile::constant(1234.0)};
};

TEST_F(TfLunaTest, FramesEveryPeriodInCentimetresFromPowerOn) {
  run_until(kPeriod - 1);
  EXPECT_EQ(host.received(), "") << "first frame one period after power-on";
  // Frame n starts at n periods, so one picosecond before the hundredth period 99 frames are
  // complete and the next has not begun.
  run_until(100 * kPeriod - 1);
  EXPECT_EQ(seen().frames.size(), 99u);
  run_until(100 * kPeriod + kFrameBytesTime);
  Stream s = seen();
  ASSERT_EQ(s.frames.size(), 100u);
  for (const auto& f : s.frames) {
    EXPECT_TRUE(tfluna::frame_checksum_ok(f));
    EXPECT_EQ(distance(f), 123u);
    EXPECT_EQ(f[6] | f[7] << 8, 2500) << "25.00 degrees";
    EXPECT_GT(f[4] | f[5] << 8, 100);
  }
}

struct ProfileCase {
  const char* name;
  DistanceProfile profile;
  std::vector<unsigned> first_six_cm;  // frames 1..6, one period apart from power-on
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class TfLunaProfileTest : public TfLunaTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(TfLunaProfileTest, EachFrameCarriesTheDistanceAtItsStart) {
  // Set before any time passes, so the first frame at 10 ms already samples this profile.
  lidar.set_profile(GetParam().profile);
  run_until(6 * kPeriod + kFrameBytesTime);
  Stream s = seen();
  ASSERT_EQ(s.frames.size(), 6u);
  std::vector<unsigned> cm;
  for (const auto& f : s.frames) cm.push_back(distance(f));
  EXPECT_EQ(cm, GetParam().first_six_cm);
}

// Frames sample at 10, 20, up to 60 ms. 505 mm rounds to 51 cm. The script's step at 25 ms falls
// between frames 2 and 3, and its step at 50 ms already shows in frame 5.
INSTANTIATE_TEST_SUITE_P(
    Profiles, TfLunaProfileTest,
    ::testing::Values(ProfileCase{"constant", DistanceProfile::constant(505.0), {51, 51, 51, 51, 51, 51}},
                      // 200 mm at power-on to 600 mm 40 ms later: 100 mm per period, then held.
                      ProfileCase{"ramp", DistanceProfile::ramp(0, 200.0, 4 * kPeriod, 600.0),
                                  {30, 40, 50, 60, 60, 60}},
                      ProfileCase{"script",
                                  DistanceProfile::script({{0, 500.0}, {25 * kMs, 800.0}, {50 * kMs, 70000.0}}),
                                  {50, 50, 80, 80, 7000, 7000}},
                      // 200 mm at power-on, 600 mm 40 ms later, back to 200 mm at 80 ms.
                      ProfileCase{"sweep", DistanceProfile::sweep(0, 200.0, 600.0, 8 * kPeriod),
                                  {30, 40, 50, 60, 50, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sweep from 5 ms on: 300 mm to 1300 mm and back every 20 ms.
TEST(DistanceProfileTest, SweepIsATriangleRepeatingFromItsStart) {
  // Each leg lasts 10 ms, so the distance moves 100 mm per millisecond: 2.5 ms into a period gives
  // 300 + 250 = 550 mm.
  const DistanceProfile sweep = DistanceProfile::sweep(5 * kMs, 300.0, 1300.0, 20 * kMs);
  struct Case {
    const char* when;
    Picos t;
    double mm;
  };
  const Case cases[] = {
      {"before the start", 0, 300.0},
      {"at the start", 5 * kMs, 300.0},
      {"a quarter in, going out", 10 * kMs, 800.0},
      {"half way: far", 15 * kMs, 1300.0},
      {"three quarters in, coming back", 20 * kMs, 800.0},
      {"a picosecond before the period ends", 25 * kMs - 1, 300.0},
      {"one period in: near again", 25 * kMs, 300.0},
      {"second period, a quarter in", 30 * kMs, 800.0},
      {"eighth period, half way", 5 * kMs + 7 * 20 * kMs + 10 * kMs, 1300.0},
      {"thousand and first period, an eighth in", 5 * kMs + 1000 * 20 * kMs + 2500 * kUs, 550.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(sweep.at(c.t), c.mm, 1e-3) << c.when;
}

struct CommandCase {
  const char* name;
  Bytes command, answer;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class TfLunaAnswerTest : public TfLunaTest, public ::testing::WithParamInterface<CommandCase> {};

// Sent between two frames, so the answer comes out on its own.
TEST_P(TfLunaAnswerTest, AnswersTheCommand) {
  // At 15 ms the first frame is over and the next is 5 ms away. The clear drops that first frame,
  // and the 2 ms wait below ends at 17 ms, enough for the longest exchange here: 7 characters in
  // and 5 out, about 1.04 ms.
  run_until(kPeriod + kPeriod / 2);
  host.clear();
  send(GetParam().command);
  run_until(m.now() + 2 * kMs);
  Stream s = seen();
  ASSERT_EQ(s.answers.size(), 1u);
  EXPECT_EQ(s.answers[0], GetParam().answer);
  ASSERT_EQ(lidar.commands().size(), 1u);
}

// Format and rate commands are echoed; save and reset are answered with a zero byte before the
// checksum. In the garbage case 0x5A, 0x02 looks like a command's start, and the device must still
// find the real one behind it.
INSTANTIATE_TEST_SUITE_P(
    Commands, TfLunaAnswerTest,
    ::testing::Values(CommandCase{"format_mm", kFormatMm, kFormatMm}, CommandCase{"frame_rate", kRate100, kRate100},
                      CommandCase{"save", kSave, {0x5A, 0x05, 0x11, 0x00, 0x70}},
                      CommandCase{"reset", kReset, {0x5A, 0x05, 0x02, 0x00, 0x61}},
                      CommandCase{"version", {0x5A, 0x04, 0x01, 0x5F}, {0x5A, 0x07, 0x01, 0x03, 0x00, 0x02, 0x67}},
                      CommandCase{"after_garbage", {0x00, 0x5A, 0x02, 0x5A, 0x04, 0x11, 0x6F},
                                  {0x5A, 0x05, 0x11, 0x00, 0x70}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TfLunaTest, IgnoresACommandWithAWrongChecksum) {
  // The correct checksum is 0x6A.
  send({0x5A, 0x05, 0x05, 0x06, 0x6B});
  run_until(2 * kPeriod + kFrameBytesTime);
  Stream s = seen();
  EXPECT_TRUE(s.answers.empty());
  EXPECT_TRUE(lidar.commands().empty());
  EXPECT_EQ(lidar.settings().format, tfluna::kStandardCm);
  EXPECT_EQ(distance(s.frames.back()), 123u);
}

TEST_F(TfLunaTest, FormatAndRateCommandsChangeTheStream) {
  send(kFormatMm);
  // The sum is 0x15D, of which the checksum keeps 0x5D.
  send({0x5A, 0x06, 0x03, 0xFA, 0x00, 0x5D});  // 250 Hz
  // The 11 command characters take about 0.96 ms; by 2 ms the answers are out too, and the clear
  // leaves the window below to frames alone.
  run_until(2 * kMs);
  host.clear();
  const Picos start = m.now();
  run_until(start + 100 * kMs - 1);
  Stream s = seen();
  EXPECT_EQ(s.frames.size(), 25u) << "4 ms apart";
  for (const auto& f : s.frames) EXPECT_EQ(distance(f), 1234u);
}

TEST_F(TfLunaTest, RateZeroStopsTheStreamAndTriggerAsksForOneFrame) {
  send({0x5A, 0x06, 0x03, 0x00, 0x00, 0x63});
  // The command is in after about 0.52 ms, before the first frame would start at 10 ms, so not
  // even one frame gets out.
  run_until(5 * kPeriod);
  Stream s = seen();
  EXPECT_TRUE(s.frames.empty());
  send({0x5A, 0x04, 0x04, 0x62});
  run_until(m.now() + 2 * kMs);
  EXPECT_EQ(seen().frames.size(), 1u);
}

// The firmware's start-up sequence: format, rate, save, reset, back to back.
TEST_F(TfLunaTest, SavedSettingsSurviveAReset) {
  send(kFormatMm);
  send({0x5A, 0x06, 0x03, 0x32, 0x00, 0x95});  // 50 Hz
  send(kSave);
  send(kReset);  // taken 1.65 ms from now
  run_until(3 * kMs);
  EXPECT_TRUE(lidar.booting());
  host.clear();
  // The reset was taken at 1.65 ms, so the device is still booting at this time.
  run_until(kBoot);
  EXPECT_EQ(host.received(), "") << "silent while rebooting";
  // Frames are 20 ms apart after a boot that ends about 1.65 ms past kBoot: the tenth starts near
  // 201.65 ms past kBoot and is complete by 205 ms, well before the eleventh.
  run_until(kBoot + 205 * kMs);
  EXPECT_EQ(lidar.settings(), (TfLunaSettings{tfluna::kStandardMm, 50}));
  Stream s = seen();
  EXPECT_EQ(s.frames.size(), 10u);
  EXPECT_EQ(distance(s.frames.back()), 1234u);
}

TEST_F(TfLunaTest, UnsavedSettingsAreLostInAReset) {
  send(kFormatMm);
  send(kReset);
  run_until(2 * kBoot);
  EXPECT_EQ(lidar.settings(), TfLunaSettings{});
  EXPECT_EQ(distance(seen().frames.back()), 123u);
}

TEST_F(TfLunaTest, RestartKeepsOnlyTheSavedSettingsAndShiftsTheStream) {
  send(kFormatMm);
  // Saving before the rate command stores millimetres with the default 100 Hz, which is what the
  // restart must bring back.
  send(kSave);
  send({0x5A, 0x06, 0x03, 0x32, 0x00, 0x95});  // 50 Hz, not saved
  const Picos restart_at = 7 * kMs + 300 * kUs;  // between frames, off the old stream's grid
  run_until(restart_at);
  lidar.restart();
  host.clear();
  run_until(restart_at + kBoot + kPeriod - 1);
  EXPECT_EQ(host.received(), "") << "silent while booting and for one period after";
  run_until(restart_at + kBoot + 3 * kPeriod + kFrameBytesTime);
  EXPECT_EQ(lidar.settings(), (TfLunaSettings{tfluna::kStandardMm, 100}));
  Stream s = seen();
  ASSERT_EQ(s.frames.size(), 3u);
  EXPECT_EQ(distance(s.frames.back()), 1234u);
}

// The bytes a device with this corruption sends in `frames` periods.
std::string corrupted_stream(double fraction, uint64_t seed, unsigned frames, uint64_t* corrupted = nullptr) {
  Machine machine;
  load_spin_loop(machine);
  SerialLine a, b;
  SerialPeer device_end(machine, a, b), host(machine, b, a);
  TfLuna lidar(machine, device_end);
  lidar.set_corruption(fraction, seed);
  machine.run_until(frames * kPeriod + kFrameBytesTime);
  if (corrupted) *corrupted = lidar.frames_corrupted();
  return host.received();
}

TEST(TfLunaCorruptionTest, AboutTheFractionOfFramesFailTheirChecksumAndTheSameSeedRepeats) {
  uint64_t corrupted = 0;
  const std::string first = corrupted_stream(0.1, 7, 1000, &corrupted);
  Stream s = split(first);
  ASSERT_EQ(s.frames.size(), 1000u);
  const auto bad = std::count_if(s.frames.begin(), s.frames.end(),
                                 [](const tfluna::Frame& f) { return !tfluna::frame_checksum_ok(f); });
  // The device's own count must agree, so each frame it corrupts has to fail its checksum.
  EXPECT_EQ(uint64_t(bad), corrupted);
  // The standard deviation is the root of 1000 * 0.1 * 0.9, about 9.5, so three of them are about
  // 28.5, widened to 30.
  EXPECT_GE(bad, 70);  // 100 expected, 3 standard deviations either side
  EXPECT_LE(bad, 130);
  const std::string repeat = corrupted_stream(0.1, 7, 200);
  // The shorter run must be a prefix of the longer one: the corruption of a frame may not depend
  // on how long the machine runs.
  EXPECT_EQ(repeat, first.substr(0, repeat.size()));
  EXPECT_NE(corrupted_stream(0.1, 8, 200), repeat);
  EXPECT_EQ(corrupted_stream(1.0, 7, 200).size(), repeat.size()) << "corruption changes bytes, never drops them";
}

}  // namespace
}  // namespace chiptest
