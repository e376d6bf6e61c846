// Frame assembly of the TF-Luna's measurement stream.
#include "drivers/TFLunaCommon.h"

namespace {

TFLunaStep_t hunt(uint8_t letter, int& index, uint8_t& lastByte) {
  if (letter == TFLUNA_FRAME_HEADER && lastByte == TFLUNA_FRAME_HEADER) index = 2;
  lastByte = letter;
  return index ? TFLUNA_COLLECTING : TFLUNA_HUNTING;
}

}  // namespace

TFLunaStep_t TFLuna_FrameByte(uint8_t letter, uint8_t* message, int& index, uint8_t& lastByte) {
  if (index == 0) return hunt(letter, index, lastByte);
  message[index] = letter;
  index++;
  if (index < TFLUNA_FRAME_SIZE) return TFLUNA_COLLECTING;
  // Collecting leaves lastByte at the second header byte; uncleared, a single 59 would start the
  // next frame.
  lastByte = 0;
  index = 0;
  // Sums bytes 0 to 7, so the caller must have stored the header in message[0] and message[1];
  // hunt never writes them.
  const uint8_t check = TFLuna_CheckSum(message, TFLUNA_FRAME_SIZE - 1);
  return check == message[TFLUNA_FRAME_SIZE - 1] ? TFLUNA_FRAME_GOOD : TFLUNA_FRAME_BAD;
}
