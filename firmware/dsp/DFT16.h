// DFT16: direct 16-point discrete Fourier transform in integer arithmetic.
#pragma once
#include <cstdint>

// Twiddle factors in Q12 (4096 = 1.0), rounded to nearest:
// ReW[m] = 4096 cos(2 pi m / 16), ImW[m] = -4096 sin(2 pi m / 16).
inline constexpr int32_t ReW[16] = {
    4096, 3784, 2896, 1567, 0, -1567, -2896, -3784,
    -4096, -3784, -2896, -1567, 0, 1567, 2896, 3784};
inline constexpr int32_t ImW[16] = {
    0, -1567, -2896, -3784, -4096, -3784, -2896, -1567,
    0, 1567, 2896, 3784, 4096, 3784, 2896, 1567};

// Transforms the 16 samples of x (read only) into ReX and ImX, every entry
// written: bin 0 is the mean, bin k is 2/16 of the DFT sum, so a sinusoid
// of amplitude A on bin k reads A in bins k and 16 - k. Samples must stay
// within +-32767 so that no 32-bit sum overflows. The sums build up in place,
// so a concurrent reader may see unscaled partial sums.
void DFT16(int32_t *x, int32_t *ReX, int32_t *ImX);
