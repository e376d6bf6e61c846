// The calculator: a stack of ten signed values growing downwards from
// UserStack + 10, the reverse-Polish operators, the words that print the top
// value, and the accepted words that do nothing.
#include <climits>

#include "app/Interpreter.h"
#include "drivers/RTOS_UART.h"

int UserStack[STACKDEPTH + 1];
int* UserSP = UserStack + STACKDEPTH;

namespace {

int* emptyStackPointer() { return UserStack + STACKDEPTH; }

// Replaces the two top values a (below) and b (top) with op(a, b).
template <typename Operation>
void combineTopTwo(Operation op) {
  if (!CanPop(2)) return;
  const int b = Pop();
  *UserSP = op(*UserSP, b);
}

// Arithmetic wraps to 32 bits instead of overflowing.
int wrap(uint32_t bits) { return static_cast<int>(bits); }

template <typename Printer>
void popAndPrint(Printer print) {
  if (CanPop(1)) print(Pop());
}

}  // namespace

void Push(int data) {
  if (UserSP <= UserStack) {
    UART_OutString("\n\rStack full\n\r");
    return;
  }
  *--UserSP = data;
}

int CanPop(int num) {
  if (UserSP > emptyStackPointer() - num) {
    UART_OutString("\n\rStack empty\n\r");
    return 0;
  }
  return 1;
}

int Pop(void) {
  if (!CanPop(1)) return 0;
  return *UserSP++;
}

void Reset(void) { UserSP = emptyStackPointer(); }

void Add(void) {
  combineTopTwo([](int a, int b) { return wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); });
}

void Subtract(void) {
  combineTopTwo([](int a, int b) { return wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); });
}

void Multiply(void) {
  combineTopTwo([](int a, int b) { return wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); });
}

// The two quotients C++ leaves undefined are given fixed results.
void Divide(void) {
  combineTopTwo([](int a, int b) {
    if (b == 0) return 0;
    if (a == INT_MIN && b == -1) return INT_MIN;
    return a / b;
  });
}

void PopPrintDec(void) {
  popAndPrint([](int value) { UART_OutSDec(value); });
}

void PopPrintUDec(void) {
  popAndPrint([](int value) { UART_OutUDec(static_cast<uint32_t>(value)); });
}

void PopPrintHex(void) {
  popAndPrint([](int value) { UART_OutUHex(static_cast<uint32_t>(value)); });
}

void PopPrintFix(void) {
  popAndPrint([](int value) { UART_Fix2(value); });
}

void Lab1(void) {}
void Lab3(void) {}
void Lab4(void) {}
void Lab5(void) {}
void Lab6(void) {}
void Stoptime(void) {}
void PrintDirectory(void) {}
void InterruptDisableTime(void) {}
void InterruptDisableTimeRestart(void) {}
void DeleteFile(void) {}
void PrintFile(void) {}
void FormatDisk(void) {}
void MountDisk(void) {}
void UnmountDisk(void) {}
void LoadProgram(void) {}
