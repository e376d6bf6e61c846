// Stand-ins for what the console's logic meets on the board: the UART byte
// layer (a text sink and a scripted keyboard), the kernel's semaphores, time
// and jitter records, ADC0, the LCD message line and the button task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

extern std::string output;  // every byte UART_OutChar sent
extern std::string input;   // bytes UART_InChar returns, in order
extern std::size_t inputRead;
extern uint32_t msTime, busTime;
extern uint32_t adcChannel, adcSample;
extern int waitsWithoutUnits;  // OS_Wait calls that would have blocked
extern int s2Pushes;

struct LcdMessage {
  uint32_t device, line;
  std::string label;
  int32_t value;
};
extern std::vector<LcdMessage> lcd;

// Clears the sink, the keyboard, the kernel's records and the interpreter's
// stack, string literal and LCD line.
void resetConsole();

}  // namespace fake
