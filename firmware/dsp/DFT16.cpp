// DFT16: 15 x 16 multiply-accumulate pairs, no fast-transform factorisation.
#include "DFT16.h"

namespace {

constexpr uint32_t kPoints = 16;
constexpr uint32_t kIndexMask = kPoints - 1;
constexpr int kMeanShift = 4;    // divide by 16
constexpr int kAmplitudeShift = 15;  // Q12 and then 2/16: 12 + 3

// The twiddles visited by bin k are W[(k*j) mod 16] for j = 0..15.
constexpr int32_t binTwiddleSum(const int32_t (&table)[kPoints], uint32_t k) {
  int32_t sum = 0;
  for (uint32_t j = 0; j < kPoints; j++) {
    sum += table[(k * j) & kIndexMask];
  }
  return sum;
}

// Every bin's twiddles cancel, so a constant input leaves exactly 0 in bins 1-15.
constexpr bool everyBinCancels(const int32_t (&table)[kPoints]) {
  for (uint32_t k = 1; k < kPoints; k++) {
    if (binTwiddleSum(table, k) != 0) {
      return false;
    }
  }
  return true;
}

// ImW is ReW a quarter turn later; ReW is even and changes sign over half a turn.
constexpr bool tablesSymmetric() {
  for (uint32_t m = 0; m < kPoints; m++) {
    if (ImW[m] != ReW[(m + 4) & kIndexMask] ||
        ReW[m] != ReW[(kPoints - m) & kIndexMask] ||
        ReW[m] != -ReW[(m + 8) & kIndexMask]) {
      return false;
    }
  }
  return true;
}

static_assert(everyBinCancels(ReW) && everyBinCancels(ImW));
static_assert(tablesSymmetric());

}  // namespace

void DFT16(int32_t *x, int32_t *ReX, int32_t *ImX) {
  ReX[0] = 0;
  for (uint32_t j = 0; j < kPoints; j++) {
    ReX[0] += x[j];
  }
  ReX[0] >>= kMeanShift;
  ImX[0] = 0;
  for (uint32_t k = 1; k < kPoints; k++) {
    ImX[k] = 0;
    ReX[k] = 0;
    for (uint32_t j = 0; j < kPoints; j++) {
      uint32_t m = (k * j) & kIndexMask;
      ReX[k] += x[j] * ReW[m];
      ImX[k] += x[j] * ImW[m];
    }
    ReX[k] >>= kAmplitudeShift;
    ImX[k] >>= kAmplitudeShift;
  }
}
