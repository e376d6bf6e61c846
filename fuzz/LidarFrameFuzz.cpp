// The firmware's TF-Luna frame receiver on an arbitrary byte stream, fed as
// the UART2 interrupt feeds it: it never writes past its frame buffer, and
// every frame it calls good carries a right checksum after two header bytes.
#include <cstddef>
#include <cstdint>

#include "drivers/TFLunaCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t message[TFLUNA_FRAME_SIZE] = {TFLUNA_FRAME_HEADER, TFLUNA_FRAME_HEADER};
  int index = 0;
  uint8_t last_byte = 0;
  for (size_t i = 0; i < size; ++i) {
    const TFLunaStep_t step = TFLuna_FrameByte(data[i], message, index, last_byte);
    if (index < 0 || index >= TFLUNA_FRAME_SIZE) __builtin_trap();
    if (step == TFLUNA_FRAME_GOOD &&
        (message[0] != TFLUNA_FRAME_HEADER || message[1] != TFLUNA_FRAME_HEADER ||
         TFLuna_CheckSum(message, TFLUNA_FRAME_SIZE - 1) != message[TFLUNA_FRAME_SIZE - 1]))
      __builtin_trap();
  }
  return 0;
}
