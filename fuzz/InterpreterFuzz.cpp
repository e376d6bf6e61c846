// The console interpreter on arbitrary keystrokes: the line input (editing,
// overlong lines), the token scanner and every command they reach, over the
// host stand-ins for the UART, the kernel and the devices. The line and the
// calculator stack stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConsoleFakes.h"
#include "app/Interpreter.h"
#include "drivers/RTOS_UART.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::resetConsole();
  fake::input.assign(reinterpret_cast<const char*>(data), size);
  fake::input += '\r';  // every line the reader starts ends
  while (fake::inputRead < fake::input.size()) {
    char line[LINESIZE];  // as the interpreter's own: a write past it is caught
    UART_InString(line, LINESIZE - 1);
    interpretLine(line);
    if (UserSP < UserStack || UserSP > UserStack + STACKDEPTH) __builtin_trap();
  }
  return 0;
}
