// The lidar pipeline's middle stage: blocks of 16 distances from the FIFO,
// their transform, and each block's mean to Display through the mailbox.
#include "app/AppGlobals.h"
#include "app/CountCreated.h"
#include "app/MeasurementRun.h"
#include "app/TestProgram.h"
#include "drivers/LaunchPad.h"
#include "drivers/TFLuna2.h"
#include "dsp/DFT16.h"
#include "dsp/LPF.h"
#include "kernel/OS.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t BLOCK_SIZE = 16;
constexpr int32_t AVERAGE_START = 500, AVERAGE_SIZE = 7;
constexpr uint32_t DISPLAY_STACK = 128;

// Thread: mm, 100 frames per second, kept by the lidar over its reset.
void configureLidar() {
  TFLuna2_Format_Standard_mm();
  TFLuna2_Frame_Rate();
  TFLuna2_SaveSettings();
  TFLuna2_System_Reset();
}

// Thread: waits for the next 16 distances.
void collectBlock() {
  for (uint32_t t = 0; t < BLOCK_SIZE; t++) x[t] = static_cast<int32_t>(OS_Fifo_Get());
}

// Thread: the block's mean distance; well below 65536 mm.
uint32_t transformBlock() {
  GPIOB->DOUTTGL31_0 = profiling::CONSUMER_PB4;
  DFT16(x, ReX, ImX);
  GPIOB->DOUTTGL31_0 = profiling::CONSUMER_PB4;  // the pulse spans the transform
  return static_cast<uint32_t>(ReX[0]) & 0xFFFFu;
}

}  // namespace

// Thread. The run's end is checked once per block: a block left unfinished
// keeps this thread waiting in the FIFO for good.
void Consumer(void) {
  LPF_Init7(AVERAGE_START, AVERAGE_SIZE);
  TFLuna2_Init(Producer);
  configureLidar();
  countCreated(OS_AddThread(Display, DISPLAY_STACK, 0));
  while (!measurementRunOver()) {
    collectBlock();
    OS_MailBox_Send(transformBlock());
  }
  OS_Kill();
}
