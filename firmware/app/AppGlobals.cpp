// Definitions of the shared measurements; all start at zero.
#include "app/AppGlobals.h"

volatile uint32_t NumCreated = 0;
volatile uint32_t FilterWork = 0;
volatile uint32_t Distance = 0;
volatile uint32_t DataLost = 0;
volatile uint32_t ChecksWork = 0;

int32_t x[DFTSIZE];
int32_t ReX[DFTSIZE];
int32_t ImX[DFTSIZE];
