// The interpreter thread: prompt, line, tokens, dispatch.
#include "app/Interpreter.h"

#include <cstring>

#include "drivers/RTOS_UART.h"

namespace {

// The line and the token being run, outside the interpreter thread's
// 128-word stack, where they would take 20 words under every command's
// frames. One thread reads lines, and no command runs a line of its own.
// (The small functions below are kept out of line for the same reason.)
char lineBuffer[LINESIZE];
char tokenBuffer[LINESIZE];

// The entry named `word`, following the chain from the first entry; null if none.
__attribute__((noinline)) const CmdType* findCommand(const char* word) {
  for (const CmdType* command = &LL[0]; command != nullptr; command = command->Next) {
    if (std::strcmp(word, command->CmdName) == 0) return command;
  }
  return nullptr;
}

}  // namespace

namespace {

// A number, string literal or unknown word. Apart from handleToken, so that
// the number it reads takes no room in the frame under every command.
__attribute__((noinline)) void handleOperand(char* token) {
  int number;
  if (isNumber(token, &number)) {
    Push(number);
  } else if (isString(token)) {
    ValidString = 1;
  } else {
    UART_OutString(" ?? \n\r");
  }
}

// The next token of the line from `*line` on (a run of printing characters,
// cut at LINESIZE - 1) copied into tokenBuffer, `*line` moved past it; false
// at the line's end. Blanks separate tokens and any other non-printing
// character is skipped on its own.
__attribute__((noinline)) bool nextToken(const char** line) {
  const char* pt = *line;
  while (*pt && !isPrinting(*pt)) pt++;  // blanks and other non-printing characters
  uint32_t length = 0;
  while (isPrinting(*pt) && length < LINESIZE - 1) tokenBuffer[length++] = *pt++;
  tokenBuffer[length] = 0;
  *line = pt;
  return length > 0;
}

}  // namespace

void handleToken(char* token) {
  if (const CmdType* command = findCommand(token)) {
    if (command->fnctPt != nullptr) command->fnctPt();
    return;
  }
  handleOperand(token);
}

// Each token of `line` in turn. The line's place is kept in a static rather
// than in this frame, which lies under every command.
void interpretLine(const char* line) {
  static const char* place;
  place = line;
  while (nextToken(&place)) handleToken(tokenBuffer);
}

void Interpreter(void) {
  char* const buf = lineBuffer;
  Reset();
  UART_OutString("\n\rPALDOR/GRENIX, Lab 2 interpreter\n\r");
  for (;;) {
    UART_OutString("\n\r>");
    UART_InString(buf, LINESIZE - 1);
    interpretLine(buf);
  }
}
