/*
 * Defines the variables in namespace fake and the C functions that the console code calls in a
 * host build. Printed bytes and LCD calls are appended to containers, keys are served from a
 * script through the inputRead cursor, and clock and ADC readings come from plain variables that a
 * test sets beforehand. All of this state is global, so a fixture calls resetConsole before each
 * case.
 */
#include "ConsoleFakes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/Interpreter.h"
#include "kernel/OSPeriodic.h"

namespace fake {
std::string output;
std::string input;
std::size_t inputRead = 0;
uint32_t msTime = 0, busTime = 0;
uint32_t adcChannel = 0, adcSample = 0;
int waitsWithoutUnits = 0;
int s2Pushes = 0;
std::vector<LcdMessage> lcd;

// msTime, busTime, adcChannel and adcSample keep their values across this call, so a test that
// reads them sets them itself.
void resetConsole() {
  output.clear();
  input.clear();
  inputRead = 0;
  waitsWithoutUnits = 0;
  s2Pushes = 0;
  lcd.clear();
  std::memset(JitterHistogram, 0, sizeof JitterHistogram);
  std::memset(JitterHistogram2, 0, sizeof JitterHistogram2);
  MaxJitter = 0;
  MaxJitter2 = 0;
  Reset();
  std::memset(StringLiteral, 0, sizeof StringLiteral);
  ValidString = 0;
  Line = 1;
}
}  // namespace fake

extern "C" {

void UART_OutChar(char data) { fake::output.push_back(data); }

// Running out of keys ends the line, so a broken reader cannot hang the test.
char UART_InChar(void) {
  if (fake::inputRead >= fake::input.size()) {
    ADD_FAILURE() << "the line reader asked for more keys than were typed";
    return '\r';
  }
  return fake::input[fake::inputRead++];
}

void OS_InitSemaphore(Sema4Type* semaPt, int32_t value) { semaPt->Value = value; }

// The host cannot wait: a wait without a unit is counted instead.
void OS_Wait(Sema4Type* semaPt) {
  // Tested before the decrement: a Value of 1 passes uncounted and becomes 0, while the next wait
  // is counted and leaves -1.
  if (semaPt->Value <= 0) fake::waitsWithoutUnits++;
  semaPt->Value = semaPt->Value - 1;
}

void OS_Signal(Sema4Type* semaPt) { semaPt->Value = semaPt->Value + 1; }

uint32_t OS_MsTime(void) { return fake::msTime; }
uint32_t OS_Time(void) { return fake::busTime; }

uint32_t JitterHistogram[JitterSize];
uint32_t JitterHistogram2[JitterSize];
volatile int32_t MaxJitter;
volatile uint32_t MaxJitter2;

void ADC0_Init(uint32_t channel, uint32_t) { fake::adcChannel = channel; }
uint32_t ADC0_In(void) { return fake::adcSample; }

void ST7735_Message(uint32_t d, uint32_t l, char* pt, int32_t value) {
  fake::lcd.push_back({d, l, pt, value});
}

void S2Push(void) { fake::s2Pushes++; }

}  // extern "C"
