// The lidar link against the TF-Luna on UART2, which the board starts with
// a target at 500 mm, 100 frames a second in centimetres, and a tenth of its
// frames corrupted (see CMakeLists.txt). The device answers each command,
// and after a system reset it is silent while it boots (tens of ms), then
// streams with the settings it saved.
#include "BoardTest.h"
#include "Clock.h"
#include "drivers/TFLuna2.h"
#include "drivers/TFLunaCommon.h"
#include "mspm0g3507.h"

namespace {

constexpr uint32_t TARGET_MM = 500;

volatile uint32_t framesSeen, lastDistance, wrongDistances;

// UART2 interrupt: every good frame.
void countFrame(uint32_t distance) {
  framesSeen = framesSeen + 1;
  lastDistance = distance;
  if (distance != TARGET_MM) wrongDistances = wrongDistances + 1;
}

void boot() {
  static bool booted = false;
  if (booted) return;
  booted = true;
  hw::disableInterrupts();
  Clock_Init80MHz(0);
  hw::enableInterrupts();
}

void sendStartUpCommands() {
  TFLuna2_Format_Standard_mm();
  TFLuna2_Frame_Rate();
  TFLuna2_SaveSettings();
  TFLuna2_System_Reset();
}

// Thread, byte mode: everything received for `ms` milliseconds (up to `size` bytes).
uint32_t collectBytes(uint8_t* buffer, uint32_t size, uint32_t ms) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < ms * 100; i++) {
    Clock_Delay(800);  // 10 us: a byte takes 87 us, so none overflow the FIFOs
    uint8_t byte;
    while (count < size && Rx2Fifo_Get(&byte)) buffer[count++] = byte;
  }
  return count;
}

// Position just after `answer` in buffer[from..count), or 0 if it is not there.
uint32_t findAfter(const uint8_t* buffer, uint32_t from, uint32_t count, const uint8_t* answer) {
  const uint32_t length = answer[1];
  for (uint32_t i = from; i + length <= count; i++) {
    uint32_t matched = 0;
    while (matched < length && buffer[i + matched] == answer[matched]) matched++;
    if (matched == length) return i + length;
  }
  return 0;
}

void waitForTransmitDone() {
  while (TFLuna2_OutStatus() != 0) {
  }
}

}  // namespace

// The device echoes format and rate, and answers save and reset with status
// 0: it took the four messages, in order, with their lengths and checksums.
BOARD_TEST(device_answers_the_four_commands) {
  boot();
  TFLuna2_Init(nullptr);
  sendStartUpCommands();
  static uint8_t received[256];
  const uint32_t count = collectBytes(received, sizeof received, 10);
  static constexpr uint8_t SAVED[] = {0x5A, 0x05, 0x11, 0x00, 0x70}, RESET_DONE[] = {0x5A, 0x05, 0x02, 0x00, 0x61};
  uint32_t at = findAfter(received, 0, count, Format_Standard_mm);
  CHECK(at != 0);
  at = findAfter(received, at, count, Frame_Rate);
  CHECK(at != 0);
  at = findAfter(received, at, count, SAVED);
  CHECK(at != 0);
  CHECK(findAfter(received, at, count, RESET_DONE) != 0);
}

// With the callback: the transmit interrupt drains the FIFO and disarms
// itself; the device goes quiet while it reboots, then every good frame
// brings 500 mm at 100 per second, and the corrupted ones are counted.
BOARD_TEST(frames_after_the_start_up_commands) {
  boot();
  Clock_Delay1ms(50);  // the device rebooting after the previous test hears nothing
  TFLuna2_Init(countFrame);
  sendStartUpCommands();
  waitForTransmitDone();
  Clock_Delay1ms(3);  // the last bytes leave the hardware FIFO
  CHECK_EQ(UART2->CPU_INT.IMASK & hw::uart::INT_TXINT, 0u);
  const uint32_t beforeReset = framesSeen;
  Clock_Delay1ms(12);
  CHECK_EQ(framesSeen, beforeReset);  // booting: silent
  Clock_Delay1ms(30);
  const uint32_t goodBefore = framesSeen, badBefore = BadCheckSum2;
  wrongDistances = 0;
  Clock_Delay1ms(1000);
  const uint32_t good = framesSeen - goodBefore, bad = BadCheckSum2 - badBefore;
  CHECK(good + bad >= 99 && good + bad <= 102);
  CHECK(bad >= 1 && bad <= 30);
  CHECK_EQ(wrongDistances, 0u);
  CHECK_EQ(lastDistance, TARGET_MM);
}
