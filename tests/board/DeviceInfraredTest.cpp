// The infrared sensor: its distance-to-voltage curve (the inverse of the
// firmware's 268130 / (adc - 159)), a distance schedule, mains ripple and
// seeded noise.
#include <cmath>

#include "ChipFixture.h"
#include "devices/InfraredSensor.h"

namespace chiptest {
namespace {

// One point of the curve, in counts on a 0 to 4095 scale where 4095 is 3.3 V. At 300 mm that is
// 159 + 268130 / 300 = 1052.8 counts, or about 0.848 V.
struct CurveCase {
  const char* name;
  double mm;
  double counts;
};

void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

class InfraredCurveTest : public ::testing::TestWithParam<CurveCase> {};

// At 50 mm the formula would give 159 + 5362.6 = 5521.6 counts, beyond full scale, so the voltage
// must stop at 3.3 V. Without a target just the offset of 159 counts remains.
TEST_P(InfraredCurveTest, VoltageIsTheCountsOfTheDistanceOnA3V3Scale) {
  EXPECT_NEAR(InfraredSensor::volts_at(GetParam().mm), GetParam().counts / 4095.0 * 3.3, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Distances, InfraredCurveTest,
                         ::testing::Values(CurveCase{"near_saturates", 50, 4095}, CurveCase{"mm100", 100, 2840.3},
                                           CurveCase{"mm300", 300, 159 + 268130.0 / 300},
                                           CurveCase{"range_end_800", 800, 494.1625},
                                           CurveCase{"no_target", InfraredSensor::kNoTarget, 159}),
                         [](const auto& info) { return std::string(info.param.name); });

class InfraredAdcTest : public ChipTest {
 protected:
  // The distance must be set before the call, since the conversion runs inside it. The 5 us let it
  // finish before the result is read.
  uint32_t sample_channel3() {
    constexpr uint32_t kAdc = 0x40000000u;
    power_up(kAdc);
    wr(kAdc + 0x808, 0xA9000000u);
    wr(kAdc + 0x1100, 0x03010001u);
    wr(kAdc + 0x1180, 3);
    wr(kAdc + 0x1104, 0x100);
    run_for(5 * kUs);
    return rd(kAdc + 0x1280);
  }
};

// The 0.5 % tolerance leaves room for whole counts. At 800 mm the curve gives 494.16, and a result
// of 494 reads back as 268130 / 335 = 800.4 mm, within the 4 mm allowed.
TEST_F(InfraredAdcTest, FirmwareConversionRecoversTheDistance) {
  for (double mm : {100.0, 250.0, 500.0, 800.0}) {
    launchpad.infrared().set_distance(mm);
    uint32_t adc = sample_channel3();
    ASSERT_GE(adc, 494u) << mm;
    EXPECT_NEAR(268130.0 / (adc - 159.0), mm, mm * 0.005) << mm;
  }
  launchpad.infrared().set_distance(1500);
  EXPECT_LT(sample_channel3(), 494u) << "beyond 800 mm";
}

TEST(InfraredScheduleTest, StepsOrMovesLinearlyBetweenPoints) {
  InfraredSensor sensor(600);
  sensor.set_distance_at(10 * kMs, 200);
  sensor.set_distance_at(20 * kMs, 400);
  EXPECT_EQ(sensor.distance_at(5 * kMs), 600);
  EXPECT_EQ(sensor.distance_at(15 * kMs), 200);
  EXPECT_EQ(sensor.distance_at(25 * kMs), 400);
  sensor.set_shape(InfraredSensor::Shape::Linear);
  // Halfway from 200 mm at 10 ms to 400 mm at 20 ms; past the last point the distance holds.
  EXPECT_EQ(sensor.distance_at(15 * kMs), 300);
  EXPECT_EQ(sensor.distance_at(25 * kMs), 400);
  sensor.set_distance_at(30 * kMs, InfraredSensor::kNoTarget);
  EXPECT_EQ(sensor.distance_at(29 * kMs), 400) << "a target vanishes at once";
}

TEST(InfraredRippleTest, SixtyHertzSineOnTopOfTheCurve) {
  InfraredSensor sensor(300);
  const double base = InfraredSensor::volts_at(300);
  sensor.set_ripple(0.1);
  constexpr Picos kPeriod = 1'000'000'000'000ull / 60;
  // The ripple value is the amplitude, not peak to peak, and the sine has phase zero at time 0.
  // Rounding the period down moves these points by at most a picosecond.
  EXPECT_NEAR(sensor.volts(kPeriod / 4), base + 0.1, 1e-6);
  EXPECT_NEAR(sensor.volts(kPeriod / 2), base, 1e-6);
  EXPECT_NEAR(sensor.volts(3 * kPeriod / 4), base - 0.1, 1e-6);
}

TEST(InfraredNoiseTest, SeededNoiseIsRepeatableAndHasTheGivenSpread) {
  InfraredSensor a(300), b(300), c(300);
  a.set_noise(0.02, 42);
  b.set_noise(0.02, 42);
  c.set_noise(0.02, 43);
  const double base = InfraredSensor::volts_at(300);
  double sum = 0, sum_sq = 0;
  int differ = 0;
  constexpr int kSamples = 4000;
  for (int i = 0; i < kSamples; ++i) {
    Picos t = Picos(i) * kMs + 12'345;
    ASSERT_EQ(a.volts(t), b.volts(t));
    ASSERT_EQ(a.volts(t), a.volts(t)) << "a function of time, not of how often it is read";
    differ += a.volts(t) != c.volts(t);
    double d = a.volts(t) - base;
    sum += d;
    sum_sq += d * d;
  }
  EXPECT_GT(differ, kSamples * 9 / 10);
  // Over 4000 samples the mean strays by about 0.02 / sqrt(4000) = 0.0003 V, so 0.002 V is a wide
  // margin.
  EXPECT_NEAR(sum / kSamples, 0.0, 0.002);
  EXPECT_NEAR(std::sqrt(sum_sq / kSamples), 0.02, 0.002);
}

}  // namespace
}  // namespace chiptest
