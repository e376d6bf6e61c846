// The command table: 37 words chained in lookup order, and the help text.
#include "app/Interpreter.h"
#include "drivers/RTOS_UART.h"

// The button task runs the status page; weak, so "robot" is accepted and
// does nothing in programs without it (a null action).
extern "C" void S2Push(void) __attribute__((weak));

const CmdType LL[NUMCOMMANDS] = {
    {"l=", outLED, &LL[1]},
    {"adc", inADC, &LL[2]},
    {"lab1", Lab1, &LL[3]},
    {"lab2", Lab2, &LL[4]},
    {"lab3", Lab3, &LL[5]},
    {"+", Add, &LL[6]},
    {"-", Subtract, &LL[7]},
    {"*", Multiply, &LL[8]},
    {"/", Divide, &LL[9]},
    {"=", PopPrintDec, &LL[10]},
    {"U=", PopPrintUDec, &LL[11]},
    {"H=", PopPrintHex, &LL[12]},
    {"f=", PopPrintFix, &LL[13]},
    {"t", Pushtime, &LL[14]},
    {"m", PushTime, &LL[15]},
    {"s", Stoptime, &LL[16]},
    {"dft", DFT, &LL[17]},
    {"jitter", Jitter, &LL[18]},
    {"jitter2", Jitter2, &LL[19]},
    {"d", PushDistance, &LL[20]},
    {"dir", PrintDirectory, &LL[21]},
    {"itime", InterruptDisableTime, &LL[22]},
    {"ireset", InterruptDisableTimeRestart, &LL[23]},
    {"del", DeleteFile, &LL[24]},
    {"pf", PrintFile, &LL[25]},
    {"?", Help, &LL[26]},
    {"help", Help, &LL[27]},
    {"format", FormatDisk, &LL[28]},
    {"mount", MountDisk, &LL[29]},
    {"umount", UnmountDisk, &LL[30]},
    {"robot", S2Push, &LL[31]},
    {"load", LoadProgram, &LL[32]},
    {"lab4", Lab4, &LL[33]},
    {"lab5", Lab5, &LL[34]},
    {"lab6", Lab6, &LL[35]},
    {"reset", Reset, &LL[36]},
    {"exit", nullptr, nullptr},
};

// The text writes "u=" and "h=" in lower case and lists "fs", none of which
// is a word of the table.
void Help(void) {
  static const char* const lines[] = {
      "\n\rlab2       results/settings\n\r",
      "+ - * /    calculator\n\r",
      "= u= h= f= print number\n\r",
      "<n> l=     print to LCD\n\r",
      "jitter     jitter results\n\r",
      "itime      interrupt disable times\n\r",
      "ireset     reset interrupt times\n\r",
      "dft        print DFT data\n\r",
      "t          push time in 12.5ns units\n\r",
      "m          push time in 1ms units\n\r",
      "reset      clear interpreter stack\n\r",
      "<n> adc    sample ADC0 n\n\r",
      "<n> fs     set sampling rate\n\r",
      "help       this list of commands\n\r",
  };
  for (const char* line : lines) UART_OutString(line);
}
