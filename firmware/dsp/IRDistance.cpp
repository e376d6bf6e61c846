// IRDistance: a hyperbola in the sample value with per-sensor calibration.
#include "IRDistance.h"

namespace {

constexpr uint32_t kSensors = 4;
constexpr int32_t kBeyondRange = 800;  // mm; also the curve's value at IRmax

// Calibration of each sensor; all four share the same constants.
constexpr int32_t A[kSensors] = {268130, 268130, 268130, 268130};
constexpr int32_t B[kSensors] = {-159, -159, -159, -159};
constexpr int32_t C[kSensors] = {0, 0, 0, 0};
constexpr int32_t IRmax[kSensors] = {494, 494, 494, 494};

// Once the range test passes, the divisor is at least IRmax + B, so it must
// be positive; the curve should meet the cut-off without a step.
constexpr bool calibrationSound() {
  for (uint32_t i = 0; i < kSensors; i++) {
    if (IRmax[i] + B[i] <= 0 ||
        A[i] / (IRmax[i] + B[i]) + C[i] != kBeyondRange) {
      return false;
    }
  }
  return true;
}
static_assert(calibrationSound());

}  // namespace

int32_t IRDistance_Convert(int32_t adcSample, uint32_t sensor) {
  if (adcSample < IRmax[sensor]) {
    return kBeyondRange;
  }
  return A[sensor] / (adcSample + B[sensor]) + C[sensor];
}
