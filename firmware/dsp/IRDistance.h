// IRDistance: 12-bit infrared sensor samples to distances in millimetres.
#pragma once
#include <cstdint>

// Distance in mm for sensor 0..3: A / (sample + B) + C from the sensor's
// cut-off sample IRmax up, 800 (beyond range) below it. Pure, so it may run
// in interrupts and threads at once; sensor is not range-checked.
int32_t IRDistance_Convert(int32_t adcSample, uint32_t sensor);
