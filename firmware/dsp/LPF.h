// LPF: the small integer filters of the sample streams.
// Each filter keeps its history in static storage and so serves one stream.
#pragma once
#include <cstdint>

// 60 Hz notch for the 1 kHz ADC samples; unit gain away from the notch.
// Called only from the periodic acquisition task.
int32_t Filter(int32_t data);

// Median of the five most recent inputs (zeros until five have arrived).
// Called only from the lidar receive path.
int32_t Median5(int32_t x);

// Fills the running-average window with `initial`; size is capped at 16.
// Called from the lidar consumer thread.
void LPF_Init7(int32_t initial, int32_t size);

// Integer square root; keeps no state, callable from any context.
uint32_t sqrt2(uint32_t s);

// Median window, newest input at index 0; Median5 uses entries 0 to 4.
extern int32_t mx7[7];
// Candidate flags of the median selection, one per window entry.
extern int32_t f7[7];

// Running-average window and its bookkeeping, set by LPF_Init7.
extern int32_t x7[16];
extern int32_t Size7;
extern uint32_t I7;
extern int32_t LPFSum7;
