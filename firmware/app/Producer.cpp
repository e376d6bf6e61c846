// The lidar pipeline's first stage, in the UART2 receive interrupt.
#include "app/AppGlobals.h"
#include "app/MeasurementRun.h"
#include "app/TestProgram.h"
#include "drivers/LaunchPad.h"
#include "dsp/LPF.h"
#include "kernel/OS.h"
#include "mspm0g3507.h"

// UART2 interrupt (priority 1), once per good frame: never blocks, so a full
// FIFO drops the sample. Frames after the run cause no work at all.
void Producer(uint32_t data) {
  if (measurementRunOver()) return;
  GPIOA->DOUTTGL31_0 = profiling::PRODUCER_PA16;
  const uint32_t dist2 = static_cast<uint32_t>(Median5(static_cast<int32_t>(data)));
  GPIOA->DOUTTGL31_0 = profiling::PRODUCER_PA16;  // the pulse spans the median
  if (OS_Fifo_Put(dist2) == 0) DataLost = DataLost + 1;
  GPIOA->DOUTTGL31_0 = profiling::PRODUCER_PA16;
}
