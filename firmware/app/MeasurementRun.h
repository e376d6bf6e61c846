// The 10 s measurement run: the first 10000 samples of the 1 ms acquisition
// task. The lidar pipeline works only while it lasts.
#pragma once

#include <cstdint>

#include "app/AppGlobals.h"

inline constexpr uint32_t RUN_SAMPLES = 10000;
inline constexpr uint32_t RUN_SECONDS = 10;

// Any context: true once the acquisition task has counted the last sample.
inline bool measurementRunOver() { return FilterWork >= RUN_SAMPLES; }
