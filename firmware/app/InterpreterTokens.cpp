// Character classes, numbers and string literals of the command line.
#include "app/Interpreter.h"

char StringLiteral[STRINGSIZE];
int ValidString = 0;

namespace {

constexpr int NUMBER_LIMIT = 0x10000;  // magnitudes stop at 65535

// In radix 16, letters are moved to follow '9' ('a' and 'A' become ':').
char hexLettersAfterNine(char c) {
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 39);
  if (c >= 'A' && c <= 'F') return static_cast<char>(c - 7);
  return c;
}

// Keeps up to 9 characters of `from` in StringLiteral, ending at `stop` or the NUL.
void storeLiteral(const char* from, char stop) {
  uint32_t length = 0;
  while (length < STRINGSIZE - 1 && from[length] != 0 && from[length] != stop) {
    StringLiteral[length] = from[length];
    length++;
  }
  StringLiteral[length] = 0;
}

}  // namespace

int isWhite(char c) { return (c == ' ' || c == '\t') ? 1 : 0; }

int isPrinting(char c) {
  const unsigned char code = static_cast<unsigned char>(c);
  return (code >= 33 && code <= 126) ? 1 : 0;
}

// In radix 16 the characters ':' to '?' count as the digits 10 to 15 too.
int isNumber(char* pt, int* n) {
  const bool negative = (*pt == '-');
  if (negative) pt++;
  int radix = 10;
  if (*pt == '$') {
    radix = 16;
    pt++;
  }
  const char highest = (radix == 16) ? '?' : '9';
  int value = 0;
  for (; *pt; pt++) {
    const char c = (radix == 16) ? hexLettersAfterNine(*pt) : *pt;
    if (c < '0' || c > highest) return 0;
    value = value * radix + (c - '0');
    if (value >= NUMBER_LIMIT) return 0;
  }
  *n = negative ? -value : value;
  return 1;
}

int isString(char* pt) {
  if (*pt == '"') {
    storeLiteral(pt + 1, '"');
  } else if (*pt == '\'') {
    storeLiteral(pt + 1, 0);
  } else {
    return 0;
  }
  return 1;
}
