// The console's command interpreter: a thread that prompts, reads a line,
// splits it into tokens and handles each in turn — a command word from the
// table LL runs its action, a number is pushed on the ten-value calculator
// stack, a quoted token is kept as a string literal, anything else is
// answered " ?? ". Every action runs in the interpreter thread, the
// console's only reader and writer.
#pragma once

#include <cstdint>

extern "C" {

// ---- Command table -----------------------------------------------------------

struct Cmd {
  char CmdName[8];          // the word, at most 7 characters
  void (*fnctPt)(void);     // the action; null: accepted, nothing done
  const struct Cmd* Next;   // the next entry of the chain; null in the last
};
typedef struct Cmd CmdType;

inline constexpr uint32_t NUMCOMMANDS = 37;
extern const CmdType LL[NUMCOMMANDS];

// Interpreter thread: prints the command list.
void Help(void);

// ---- Command line ------------------------------------------------------------

inline constexpr uint32_t LINESIZE = 40;  // a line or token of 39 characters and a NUL

// Thread body: banner, then prompt, read and interpret lines forever.
[[noreturn]] void Interpreter(void);

// Interpreter thread: handles every token of `line` left to right.
void interpretLine(const char* line);

// Interpreter thread: handles one token (a command, number or string literal).
void handleToken(char* token);

// ---- Tokens ------------------------------------------------------------------

int isWhite(char c);     // any context: 1 for space and tab
int isPrinting(char c);  // any context: 1 for codes 33 to 126

// Interpreter thread: 1 and the value in *n if pt is [-][$]digits with a
// magnitude of at most 65535, else 0.
int isNumber(char* pt, int* n);

// Interpreter thread: 1, storing the text in StringLiteral, if pt begins
// with a quote; else 0.
int isString(char* pt);

inline constexpr uint32_t STRINGSIZE = 10;  // 9 characters and a NUL
extern char StringLiteral[STRINGSIZE];
extern int ValidString;  // 1 once a string literal has been typed

// ---- Calculator stack (interpreter thread) -----------------------------------

inline constexpr uint32_t STACKDEPTH = 10;
extern int UserStack[STACKDEPTH + 1];  // element 10 is never written
extern int* UserSP;                    // top value; UserStack + 10 when empty

void Push(int data);    // "Stack full" and the value dropped when 10 are held
int CanPop(int num);    // 1 if num values are held, else "Stack empty" and 0
int Pop(void);          // the top value, or 0 after "Stack empty"

void Add(void);
void Subtract(void);
void Multiply(void);
void Divide(void);      // truncates towards zero; a divisor of 0 gives 0
void PopPrintDec(void);
void PopPrintUDec(void);
void PopPrintHex(void);
void PopPrintFix(void);
void Reset(void);       // empties the stack

// Accepted words that do nothing.
void Lab1(void);
void Lab3(void);
void Lab4(void);
void Lab5(void);
void Lab6(void);
void Stoptime(void);
void PrintDirectory(void);
void InterruptDisableTime(void);
void InterruptDisableTimeRestart(void);
void DeleteFile(void);
void PrintFile(void);
void FormatDisk(void);
void MountDisk(void);
void UnmountDisk(void);
void LoadProgram(void);

// ---- Live values and devices (interpreter thread) ----------------------------

extern int Device;  // LCD half written by "l="; stays 0
extern int Line;    // LCD line of the next "l=", 1 to 4

void PushTime(void);      // "m": milliseconds
void Pushtime(void);      // "t": bus cycles
void PushDistance(void);  // "d": latest infrared distance in mm
void inADC(void);         // "adc": pops a channel, pushes one sample of it
void outLED(void);        // "l=": pops a value onto the next LCD line

// ---- Reports (interpreter thread) --------------------------------------------

void Lab2(void);     // work counters of the 10 s run
void Jitter(void);   // jitter histogram of the periodic acquisition task
void Jitter2(void);  // the second jitter histogram
void DFT(void);      // the last lidar block and its spectrum, bins 0 to 7

}  // extern "C"
