// The performance reports: plain text of values other contexts keep
// changing, read one word at a time without a lock (not a snapshot). Each
// report begins with "\r\n" and leaves the line open for the next prompt.
#include "app/AppGlobals.h"
#include "app/Interpreter.h"
#include "drivers/RTOS_UART.h"
#include "drivers/RTOS_UARTints.h"
#include "dsp/LPF.h"
#include "kernel/OSPeriodic.h"

namespace {

constexpr uint32_t DFT_ROWS = 8;  // bins 9 to 15 mirror 7 to 1 for a real input

void outLabelled(const char* label, uint32_t value) {
  UART_OutString(label);
  UART_OutUDec(value);
}

// Only the jitter values that occurred get a row; the last cell also counts
// every larger jitter.
void outHistogram(const char* heading, const uint32_t* histogram, const char* closing, uint32_t max) {
  UART_OutString(heading);
  UART_OutString("\r\nTime,  Frequency");
  for (uint32_t i = 0; i < JitterSize; i++) {
    if (histogram[i] == 0) continue;
    UART_OutString("\r\n");
    UART_OutUDec3(i);
    UART_OutUDec5(histogram[i]);
  }
  outLabelled(closing, max);
}

// The squares and their sum wrap to 32 bits, as sqrt2 expects them.
uint32_t magnitude(int32_t real, int32_t imag) {
  const uint32_t re = static_cast<uint32_t>(real);
  const uint32_t im = static_cast<uint32_t>(imag);
  return sqrt2(re * re + im * im);
}

}  // namespace

void Lab2(void) {
  UART_OutString("\r\nLab 2 performance data");
  outLabelled("\r\nFilterWork    = ", FilterWork);
  outLabelled("\r\nMaxJitter(cyc)= ", static_cast<uint32_t>(MaxJitter));
  outLabelled("\r\nNumCreated    = ", NumCreated);
  outLabelled("\r\nChecksWork    = ", ChecksWork);
  outLabelled("\r\nDataLost      = ", DataLost);
}

void Jitter(void) {
  outHistogram("\r\nLab 2 Real-time sampling jitter (12.5ns)", JitterHistogram,
               "\r\nMaxJitter(12.5ns) = ", static_cast<uint32_t>(MaxJitter));
}

void Jitter2(void) {
  outHistogram("\r\nLab 3 Real-time sampling jitter2 (12.5ns)", JitterHistogram2,
               "\r\nMaxJitter2(12.5ns) = ", MaxJitter2);
}

void DFT(void) {
  UART_OutString("\r\nLab 2/3/4 DFT data");
  UART_OutString("\r\nInput,  Output Real, Output Imaginary, Magnitude");
  for (uint32_t i = 0; i < DFT_ROWS; i++) {
    const int32_t real = ReX[i];
    const int32_t imag = ImX[i];
    const int32_t mag = static_cast<int32_t>(magnitude(real, imag));
    UART_OutString("\r\n");
    UART_OutUDec(static_cast<uint32_t>(x[i]));
    UART_OutChar(' ');
    UART_OutSDec(real);
    UART_OutChar(' ');
    UART_OutSDec(imag);
    UART_OutChar(' ');
    UART_OutSDec(mag);
  }
}
