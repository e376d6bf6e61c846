// The command interpreter: tokens, numbers, string literals, the calculator
// and its messages, the live-value words and the reports, driven a line at a
// time and read from a fake byte sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConsoleFakes.h"
#include "app/AppGlobals.h"
#include "app/Interpreter.h"
#include "kernel/OSPeriodic.h"

namespace {

const char* const STACK_FULL = "\n\rStack full\n\r";
const char* const STACK_EMPTY = "\n\rStack empty\n\r";
const char* const UNKNOWN = " ?? \n\r";

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::resetConsole();
    // These arrays are globals that resetConsole does not clear; left over values would show up in
    // the dft report.
    std::memset(x, 0, sizeof x);
    std::memset(ReX, 0, sizeof ReX);
    std::memset(ImX, 0, sizeof ImX);
  }

  // What the interpreter prints for one line.
  std::string run(const char* line) {
    // The output is cleared but the stack is kept, so a test can spread one calculation over
    // several calls.
    fake::output.clear();
    interpretLine(line);
    return fake::output;
  }

  // The stack grows downwards: UserSP equals UserStack + STACKDEPTH when empty and drops by one
  // for each push. On an empty stack top() would read the element above it.
  int depth() const { return static_cast<int>((UserStack + STACKDEPTH) - UserSP); }
  int top() const { return *UserSP; }
};

TEST_F(Console, CharacterClasses) {
  EXPECT_EQ(isWhite(' '), 1);
  EXPECT_EQ(isWhite('\t'), 1);
  for (char c : {'\n', '\r', '\0', 'a'}) EXPECT_EQ(isWhite(c), 0) << int(c);
  for (char c : {'!', '~', 'A', '0'}) EXPECT_EQ(isPrinting(c), 1) << int(c);
  // Codes from 128 up turn negative where char is signed, and must be refused there as well. The
  // space, 32, does not count as printing.
  for (int code : {0, 1, 31, 32, 127, 128, 200, 255}) EXPECT_EQ(isPrinting(static_cast<char>(code)), 0) << code;
}

TEST_F(Console, NumbersInBothRadixes) {
  // A magnitude of up to 65535 is accepted, with the minus sign before the "$". The characters ':'
  // to '?' follow '9' in ASCII and read as the digits 10 to 15, and a "$" without digits reads as
  // 0.
  const struct { const char* token; int value; } numbers[] = {
      {"255", 255}, {"$ff", 255}, {"$FF", 255}, {"$:", 10}, {"$?", 15}, {"-$10", -16},
      {"65535", 65535}, {"-65535", -65535}, {"$FFFF", 65535}, {"$", 0}, {"-$", 0},
      {"007", 7}, {"0", 0}, {"-12", -12}};
  for (const auto& c : numbers) {
    char token[16];
    std::strcpy(token, c.token);
    // 12345 is none of the expected values, so a result that was never stored shows up.
    int n = 12345;
    EXPECT_EQ(isNumber(token, &n), 1) << c.token;
    EXPECT_EQ(n, c.value) << c.token;
  }
  // Values past the limit must be refused rather than wrapped, including one too large for 32
  // bits.
  for (const char* bad : {"65536", "$10000", "12a", "--5", "$G", "$-1", "1-", "$g", "abc", "99999999999"}) {
    char token[16];
    std::strcpy(token, bad);
    int n = 0;
    EXPECT_EQ(isNumber(token, &n), 0) << bad;
  }
}

TEST_F(Console, StringLiteralsAreCutAtNineAndAtTheClosingQuote) {
  // A double quote opens a literal that ends at the next double quote, and what follows is
  // dropped. A single quote has no closing partner, so "'abc'" keeps its last quote. Both kinds
  // stop at nine characters.
  const struct { const char* token; const char* stored; } cases[] = {
      {"\"abc\"", "abc"}, {"\"ab\"cd", "ab"}, {"\"abcdefghijkl", "abcdefghi"},
      {"'abc", "abc"}, {"'abc'", "abc'"}, {"'abcdefghijkl", "abcdefghi"}, {"\"", ""}};
  for (const auto& c : cases) {
    char token[20];
    std::strcpy(token, c.token);
    EXPECT_EQ(isString(token), 1) << c.token;
    EXPECT_STREQ(StringLiteral, c.stored) << c.token;
  }
  // A token that is not a string must leave the previous literal in place.
  std::strcpy(StringLiteral, "kept");
  char plain[] = "abc";
  EXPECT_EQ(isString(plain), 0);
  EXPECT_STREQ(StringLiteral, "kept");
}

// Lines and exactly what each prints, from an empty stack.
TEST_F(Console, LinesPrintExactly) {
  // Printing pops, so the second "=" of "5 = =" finds the stack empty. 65535 * 65535 is
  // 4294836225, which wraps to -131071 in 32 bits. The literal "1\x01" "2" is split because the
  // hex escape would otherwise take in the 2; the control character separates two tokens. Quoted
  // strings and the words in the "exit" row are recognised and print nothing.
  const struct { const char* line; const char* text; } cases[] = {
      {"12 30 + =", "42"},
      {"10 3 - =", "7"},
      {"10 3 / =", "3"},
      {"-7 2 / =", "-3"},
      {"7 0 / =", "0"},
      {"$FFFF $FFFF * =", "-131071"},
      {"-1 U=", "4294967295"},
      {"-1 H=", "FFFFFFFF"},
      {"-1 f=", "  -0.01"},
      {"255 H=", "FF"},
      {"1234 f=", "  12.34"},
      {"5 = =", "5\n\rStack empty\n\r"},
      {"reset =", "\n\rStack empty\n\r"},
      {"1\t2 + =", "3"},
      {"1\x01" "2 + =", "3"},
      {"u= h= fs", " ?? \n\r ?? \n\r ?? \n\r"},
      {"65536 $10000 12a", " ?? \n\r ?? \n\r ?? \n\r"},
      {"jitter22 abc 'abc \"abc\"", " ?? \n\r ?? \n\r"},
      {"exit lab1 lab3 lab4 lab5 lab6 s dir itime ireset del pf format mount umount load", ""},
      {"", ""},
      {"   \t ", ""},
      {"1 2 3 * + =", "7"},
      {"-2147483648", " ?? \n\r"},
  };
  for (const auto& c : cases) {
    fake::resetConsole();
    EXPECT_EQ(run(c.line), c.text) << c.line;
  }
}

TEST_F(Console, ElevenPushesKeepTheFirstTen) {
  EXPECT_EQ(run("1 2 3 4 5 6 7 8 9 10"), "");
  EXPECT_EQ(depth(), 10);
  EXPECT_EQ(run("11"), STACK_FULL);
  EXPECT_EQ(depth(), 10);
  // UserSP points here while the stack is empty, so a push that stored before moving the pointer
  // would leave its number in this element.
  EXPECT_EQ(UserStack[STACKDEPTH], 0) << "the element above the stack was written";
  EXPECT_EQ(run("="), "10");
}

TEST_F(Console, FailedOperatorLeavesTheStackAlone) {
  for (const char* op : {"+", "-", "*", "/"}) {
    fake::resetConsole();
    EXPECT_EQ(run("5"), "");
    EXPECT_EQ(run(op), STACK_EMPTY) << op;
    // An operator must find both operands before it removes one; otherwise the 5 would be lost
    // with the error message.
    EXPECT_EQ(depth(), 1) << op;
    EXPECT_EQ(top(), 5) << op;
  }
  fake::resetConsole();
  for (const char* print : {"=", "U=", "H=", "f="}) EXPECT_EQ(run(print), STACK_EMPTY) << print;
  EXPECT_EQ(depth(), 0);
}

TEST_F(Console, ArithmeticWrapsAndDividesTowardsZero) {
  // The operators are called directly because typed numbers stop at 65535. INT32_MIN / -1 has no
  // 32-bit result and is undefined as a plain signed division, so Divide has to give the wrapped
  // value, INT32_MIN. Division by zero gives 0 without a message.
  const struct { int a, b; void (*op)(); int result; } cases[] = {
      {INT32_MAX, 1, Add, INT32_MIN}, {INT32_MIN, 1, Subtract, INT32_MAX},
      {65535, 65535, Multiply, -131071}, {INT32_MIN, -1, Divide, INT32_MIN},
      {-7, 2, Divide, -3}, {7, -2, Divide, -3}, {9, 0, Divide, 0}};
  for (const auto& c : cases) {
    fake::resetConsole();
    Push(c.a);
    Push(c.b);
    c.op();
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(top(), c.result) << c.a << " " << c.b;
    EXPECT_EQ(fake::output, "");
  }
}

TEST_F(Console, HelpPrintsTheFourteenLinesForBothWords) {
  // Compared as one string, so the spacing and the leading line break count; a change to the help
  // text has to be made here too.
  const std::string help =
      "\n\rlab2       results/settings\n\r"
      "+ - * /    calculator\n\r"
      "= u= h= f= print number\n\r"
      "<n> l=     print to LCD\n\r"
      "jitter     jitter results\n\r"
      "itime      interrupt disable times\n\r"
      "ireset     reset interrupt times\n\r"
      "dft        print DFT data\n\r"
      "t          push time in 12.5ns units\n\r"
      "m          push time in 1ms units\n\r"
      "reset      clear interpreter stack\n\r"
      "<n> adc    sample ADC0 n\n\r"
      "<n> fs     set sampling rate\n\r"
      "help       this list of commands\n\r";
  EXPECT_EQ(run("help"), help);
  EXPECT_EQ(run("?"), help);
}

TEST_F(Console, TableChainsAllWordsInOrder) {
  uint32_t entries = 0;
  const CmdType* last = nullptr;
  for (const CmdType* command = &LL[0]; command; command = command->Next) {
    EXPECT_EQ(command, &LL[entries]);
    EXPECT_LE(std::strlen(command->CmdName), 7u);
    last = command;
    entries++;
    // The check above merely records a wrong link and goes on. This one ends the walk, which would
    // otherwise never finish on a chain that loops back.
    ASSERT_LE(entries, NUMCOMMANDS);
  }
  EXPECT_EQ(entries, NUMCOMMANDS);
  EXPECT_STREQ(last->CmdName, "exit");
  // A word may have no function, so fnctPt has to be tested before it is called.
  EXPECT_EQ(last->fnctPt, nullptr);
}

TEST_F(Console, LiveValuesKeepTheirBits) {
  fake::msTime = 1234;
  fake::busTime = 0x80000005u;
  Distance = 321;
  // The three numbers print without separators: 1234, 2147483653 and 321. The middle one is
  // 0x80000005, whose top bit survives the signed stack because U= prints it as unsigned.
  EXPECT_EQ(run("m = t U= d ="), "12342147483653321");
  fake::adcSample = 4095;
  EXPECT_EQ(run("3 adc ="), "4095");
  EXPECT_EQ(fake::adcChannel, 3u);
  EXPECT_EQ(run("adc"), STACK_EMPTY);
}

TEST_F(Console, LcdWordCyclesOverFourLines) {
  EXPECT_EQ(run("l="), STACK_EMPTY);
  // The failed l= must not use up a display line.
  EXPECT_EQ(Line, 1);
  EXPECT_EQ(run("10 l= 20 l= 30 l= 40 l= -50 l="), "");
  ASSERT_EQ(fake::lcd.size(), 5u);
  const uint32_t lines[] = {1, 2, 3, 4, 1};
  const int32_t values[] = {10, 20, 30, 40, -50};
  for (std::size_t i = 0; i < 5; i++) {
    EXPECT_EQ(fake::lcd[i].device, 0u);
    EXPECT_EQ(fake::lcd[i].line, lines[i]);
    EXPECT_EQ(fake::lcd[i].label, "Dev0 Data = ");
    EXPECT_EQ(fake::lcd[i].value, values[i]);
  }
}

TEST_F(Console, RobotRunsTheButtonTask) {
  EXPECT_EQ(run("robot"), "");
  EXPECT_EQ(fake::s2Pushes, 1);
}

TEST_F(Console, Lab2ReportsTheCounters) {
  FilterWork = 10000;
  // MaxJitter is signed but reported as unsigned, so -1 reads 4294967295.
  MaxJitter = -1;
  NumCreated = 4;
  ChecksWork = 17;
  DataLost = 0;
  EXPECT_EQ(run("lab2"),
            "\r\nLab 2 performance data"
            "\r\nFilterWork    = 10000"
            "\r\nMaxJitter(cyc)= 4294967295"
            "\r\nNumCreated    = 4"
            "\r\nChecksWork    = 17"
            "\r\nDataLost      = 0");
}

TEST_F(Console, JitterListsOnlyTheValuesThatOccurred) {
  JitterHistogram[0] = 9000;
  JitterHistogram[1] = 812;
  JitterHistogram[63] = 3;
  // 70 lies beyond the highest entry filled here, 63, so the maximum has to come from MaxJitter
  // and not from the histogram.
  MaxJitter = 70;
  EXPECT_EQ(run("jitter"),
            "\r\nLab 2 Real-time sampling jitter (12.5ns)\r\nTime,  Frequency"
            "\r\n  0  9000 \r\n  1   812 \r\n 63     3 "
            "\r\nMaxJitter(12.5ns) = 70");
  EXPECT_EQ(run("jitter2"),
            "\r\nLab 3 Real-time sampling jitter2 (12.5ns)\r\nTime,  Frequency"
            "\r\nMaxJitter2(12.5ns) = 0");
}

TEST_F(Console, DftPrintsEightRows) {
  std::string zeros = "\r\nLab 2/3/4 DFT data\r\nInput,  Output Real, Output Imaginary, Magnitude";
  for (int i = 0; i < 8; i++) zeros += "\r\n0 0 0 0";
  EXPECT_EQ(run("dft"), zeros);
  // Row 2 shows the magnitude sqrt(9 + 16) = 5. The report stops after index 7, so the 777 in x[8]
  // must not appear.
  x[2] = 998;
  ReX[2] = -3;
  ImX[2] = 4;
  x[8] = 777;
  EXPECT_NE(run("dft").find("\r\n998 -3 4 5\r\n0 0 0 0"), std::string::npos);
  EXPECT_EQ(fake::output.find("777"), std::string::npos);
}

}  // namespace
