// The application's shared measurements that the console reports read: work
// counters of the 10 s run, the latest infrared distance, and the last lidar
// block with its spectrum. Each counter is one aligned word written by a
// single context and read without a lock.
#pragma once

#include <cstdint>

inline constexpr uint32_t DFTSIZE = 16;  // lidar samples per block

extern "C" {

extern volatile uint32_t NumCreated;  // threads successfully created
extern volatile uint32_t FilterWork;  // samples counted by the periodic task, up to 10000
extern volatile uint32_t Distance;    // latest infrared distance in mm
extern volatile uint32_t DataLost;    // lidar samples dropped because the FIFO was full
extern volatile uint32_t ChecksWork;  // checksum passes counted at the last sample

extern int32_t x[DFTSIZE];    // the current block of median-filtered lidar distances
extern int32_t ReX[DFTSIZE];  // real parts of its spectrum
extern int32_t ImX[DFTSIZE];  // imaginary parts of its spectrum

}  // extern "C"
