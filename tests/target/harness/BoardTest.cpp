/*
 * Keeps the tests in a linked list that static constructors fill, then runs them in that order and
 * counts the outcomes. A failed check prints its report and sets a flag but does not stop the
 * body; run_all turns the flag into one pass or fail after the body returns. When a body never
 * returns, fail_running_test does the counting instead, so summarise can still report totals.
 */
#include "BoardTest.h"

#include "TextLine.h"

namespace boardtest {
namespace {

// Constant-initialised, so both are null before the first Registration constructor runs.
TestCase* first_test = nullptr;
TestCase* last_test = nullptr;
TestCase* running = nullptr;
bool running_failed = false;
unsigned passed = 0;
unsigned failed = 0;

// The file's name without its directories: build paths are long and say little.
const char* base_name(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  return name;
}

TextLine& location(TextLine& line, const char* file, int line_number) {
  return line.text(base_name(file)).text(":").decimal(static_cast<uint64_t>(line_number)).text(": ");
}

void print_value(TextLine& line, Value value) {
  // Signed bits arrive sign-extended to 64 bits: an int of -1 prints as -1 (0xffffffffffffffff).
  if (value.kind == Value::Kind::Signed)
    line.signed_decimal(static_cast<int64_t>(value.bits));
  else
    line.decimal(value.bits);
  line.text(" (").hex(value.bits).text(")");
}

}  // namespace

Registration::Registration(TestCase& test) {
  (last_test ? last_test->next : first_test) = &test;
  // Only the address is kept, so the TestCase must outlive the run.
  last_test = &test;
}

void fail_check(const char* file, int line_number, const char* condition) {
  running_failed = true;
  TextLine line;
  location(line, file, line_number).text("CHECK(").text(condition).text(") failed");
  line.print();
}

void fail_equal(const char* file, int line_number, const char* left_text, const char* right_text, Value left,
                Value right) {
  running_failed = true;
  TextLine line;
  location(line, file, line_number).text("CHECK_EQ(").text(left_text).text(", ").text(right_text).text(") failed");
  line.print();
  print_value(line.text("  left:  "), left);
  line.print();
  print_value(line.text("  right: "), right);
  line.print();
}

const char* current_test() { return running ? running->name : nullptr; }

void run_all() {
  TextLine line;
  for (TestCase* test = first_test; test; test = test->next) {
    running = test;
    running_failed = false;
    line.text("RUN  ").text(test->name);  // names the culprit if the test hangs
    line.print();
    test->body();
    running = nullptr;
    ++(running_failed ? failed : passed);
    line.text(running_failed ? "FAIL " : "ok   ").text(test->name);
    line.print();
  }
}

void fail_running_test() {
  // Clearing the pointer below makes a repeated call harmless: one test is counted once.
  if (!running) return;
  running = nullptr;
  ++failed;
}

int summarise() {
  TextLine line;
  if (passed + failed == 0) {
    line.text("no tests ran (were the static constructors run?)");
    line.print();
  }
  line.decimal(passed).text(" passed, ").decimal(failed).text(" failed");
  line.print();
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace boardtest
