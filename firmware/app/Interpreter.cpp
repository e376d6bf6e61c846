// The interpreter thread: prompt, line, tokens, dispatch.
#include "app/Interpreter.h"

#include <cstring>

#include "drivers/RTOS_UART.h"

namespace {

// The entry named `word`, following the chain from the first entry; null if none.
const CmdType* findCommand(const char* word) {
  for (const CmdType* command = &LL[0]; command != nullptr; command = command->Next) {
    if (std::strcmp(word, command->CmdName) == 0) return command;
  }
  return nullptr;
}

}  // namespace

void handleToken(char* token) {
  if (const CmdType* command = findCommand(token)) {
    if (command->fnctPt != nullptr) command->fnctPt();
    return;
  }
  int number;
  if (isNumber(token, &number)) {
    Push(number);
  } else if (isString(token)) {
    ValidString = 1;
  } else {
    UART_OutString(" ?? \n\r");
  }
}

// A token is a run of printing characters; blanks separate tokens and any
// other non-printing character is skipped on its own.
void interpretLine(const char* line) {
  char token[LINESIZE];
  while (*line) {
    while (isWhite(*line)) line++;
    if (*line == 0) return;
    if (!isPrinting(*line)) {
      line++;
      continue;
    }
    uint32_t length = 0;
    while (isPrinting(*line) && length < LINESIZE - 1) token[length++] = *line++;
    token[length] = 0;
    handleToken(token);
  }
}

void Interpreter(void) {
  char buf[LINESIZE];
  Reset();
  UART_OutString("\n\rPALDOR/GRENIX, Lab 2 interpreter\n\r");
  for (;;) {
    UART_OutString("\n\r>");
    UART_InString(buf, LINESIZE - 1);
    interpretLine(buf);
  }
}
