// Definitions of the tasks' shared globals; all start at zero.
#include "app/TaskGlobals.h"

volatile uint32_t FilterOutput = 0;
volatile uint32_t Checks = 0;
volatile uint32_t Checksum = 0;
volatile uint32_t ChecksumOriginal = 0;
volatile uint32_t ChecksumErrors = 0;
