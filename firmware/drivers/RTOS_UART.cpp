// Number formats and line input of the console. Digits come out most
// significant first from a loop over the powers of the base, so printing a
// number takes the same few words of the calling thread's stack whatever its
// digit count (a recursive form took a frame per digit).
#include "drivers/RTOS_UART.h"

#include "drivers/RTOS_UARTints.h"

namespace {

constexpr char CR = 13;
constexpr char BS = 8;
constexpr uint32_t FIX2_WIDTH = 7;

uint32_t digitCount(uint32_t n) {
  uint32_t digits = 1;
  while (n >= 10) {
    n /= 10;
    digits++;
  }
  return digits;
}

// Thread: n right-aligned in `width` columns and a space, or `overflow` and a
// space when n reaches `bound`; always width + 1 characters.
void outFixedWidth(uint32_t n, uint32_t width, uint32_t bound, const char* overflow) {
  if (n >= bound) {
    UART_OutString(overflow);
  } else {
    for (uint32_t pad = digitCount(n); pad < width; pad++) UART_OutChar(' ');
    UART_OutUDec(n);
  }
  UART_OutChar(' ');
}

char digit(uint32_t value) { return static_cast<char>('0' + value); }

}  // namespace

void UART_OutString(const char* pt) {
  while (*pt) UART_OutChar(*pt++);
}

void UART_OutUDec(uint32_t n) {
  uint32_t power = 1;
  while (n / power >= 10) power *= 10;  // the largest power of ten in n, at most 10^9
  for (; power > 0; power /= 10) UART_OutChar(digit(n / power % 10));
}

void UART_OutSDec(int32_t n) {
  if (n < 0) {
    UART_OutChar('-');
    UART_OutUDec(0u - static_cast<uint32_t>(n));  // -2147483648 stays 2147483648
  } else {
    UART_OutUDec(static_cast<uint32_t>(n));
  }
}

void UART_OutUDec3(uint32_t n) { outFixedWidth(n, 3, 1000, "***"); }

void UART_OutUDec5(uint32_t n) { outFixedWidth(n, 5, 100000, "*****"); }

void UART_OutUHex(uint32_t number) {
  int shift = 28;
  while (shift > 0 && (number >> shift) == 0) shift -= 4;  // no leading zeros
  for (; shift >= 0; shift -= 4) {
    const uint32_t nibble = (number >> shift) & 0xF;
    UART_OutChar(nibble < 10 ? digit(nibble) : static_cast<char>('A' + (nibble - 10)));
  }
}

// The sign stands right before the first digit; at least one digit precedes
// the point. The lower bound is -99990, not -99999.
void Fixed_Fix2Str(int32_t num, char* string) {
  if (num > 99999 || num < -99990) {
    const char overflow[] = " ***.**";
    for (uint32_t i = 0; i <= FIX2_WIDTH; i++) string[i] = overflow[i];
    return;
  }
  const char sign = num < 0 ? '-' : ' ';
  const uint32_t m = num < 0 ? 0u - static_cast<uint32_t>(num) : static_cast<uint32_t>(num);
  if (m >= 10000) {
    string[0] = sign;
    string[1] = digit(m / 10000);
    string[2] = digit((m / 1000) % 10);
  } else if (m >= 1000) {
    string[0] = ' ';
    string[1] = sign;
    string[2] = digit(m / 1000);
  } else {
    string[0] = ' ';
    string[1] = ' ';
    string[2] = sign;
  }
  string[3] = digit((m / 100) % 10);
  string[4] = '.';
  string[5] = digit((m / 10) % 10);
  string[6] = digit(m % 10);
  string[7] = 0;
}

void UART_Fix2(int32_t number) {
  char text[10];
  Fixed_Fix2Str(number, text);
  UART_OutString(text);
}

void UART_InString(char* bufPt, uint16_t max) {
  uint16_t length = 0;
  char character = UART_InChar();
  while (character != CR) {
    if (character == BS) {
      if (length > 0) {
        bufPt--;
        length--;
        UART_OutChar(BS);
      }
    } else if (length < max) {
      *bufPt++ = character;
      length++;
      UART_OutChar(character);
    }
    character = UART_InChar();
  }
  *bufPt = 0;
}
