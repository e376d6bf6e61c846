// Globals that the test program's tasks and threads share among themselves:
// the latest filtered infrared sample and the flash checksum's counters.
// Each is one aligned word with a single writer, read without a lock.
#pragma once

#include <cstdint>

extern "C" {

extern volatile uint32_t FilterOutput;      // latest notch-filtered ADC sample; DAS
extern volatile uint32_t Checks;            // completed checksum passes; VirusDetector
extern volatile uint32_t Checksum;          // sum of the latest pass; VirusDetector
extern volatile uint32_t ChecksumOriginal;  // sum of the first pass; VirusDetector
extern volatile uint32_t ChecksumErrors;    // passes that differed from the first; VirusDetector

}  // extern "C"
