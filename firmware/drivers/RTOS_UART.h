// Console text on top of UART_OutChar and UART_InChar: fixed number formats
// (no format strings, no line ends added) and one edited line of input.
// Every operation runs in the console's thread and may wait on the FIFOs.
#pragma once

#include <cstdint>

extern "C" {

void UART_OutString(const char* pt);  // thread: the bytes of pt up to its NUL
void UART_OutUDec(uint32_t n);        // thread: 1 to 10 digits, no padding
void UART_OutSDec(int32_t n);         // thread: "-" and the magnitude when negative
void UART_OutUDec3(uint32_t n);       // thread: 3 columns right-aligned or "***", then a space
void UART_OutUDec5(uint32_t n);       // thread: 5 columns right-aligned or "*****", then a space
void UART_OutUHex(uint32_t number);   // thread: 1 to 8 upper-case hex digits, no prefix

// Any context: num hundredths as 7 characters (" 123.45", "  -0.05") and a
// NUL into string[8]; " ***.**" outside -99990 to 99999. Prints nothing.
void Fixed_Fix2Str(int32_t num, char* string);

void UART_Fix2(int32_t number);  // thread: the 7 characters of Fixed_Fix2Str

// Thread: reads a line ended by carriage return into bufPt (max + 1 bytes),
// echoing what it stores. Backspace steps back over a stored character;
// characters beyond max are dropped unechoed; the carriage return is neither
// stored nor echoed.
void UART_InString(char* bufPt, uint16_t max);

}  // extern "C"
