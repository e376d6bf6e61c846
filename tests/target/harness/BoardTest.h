// A small test framework for programs that run on the board (or the virtual
// board) and report through semihosting. No C library is needed.
//
//   BOARD_TEST(fifo_keeps_order) {
//     CHECK(fifo.put(1));
//     CHECK_EQ(fifo.get(), 1);
//   }
//
// The harness's main() runs every registered test in the order of definition
// (within a file), prints "RUN  <name>" before each and "ok   <name>" or
// "FAIL <name>" after it, a line per failed check with file:line and values,
// then the summary "N passed, M failed", and exits with status 0 when every
// test passed, 1 otherwise (also when no test was registered at all, which is
// what happens if static constructors do not run). A HardFault during a test
// is reported with the test's name and the faulting PC, and fails the run.
#pragma once

#include <stdint.h>

#include <type_traits>

namespace boardtest {

struct TestCase {
  const char* name;
  void (*body)();
  TestCase* next;
};

// Appends a test to the list at static-construction time.
struct Registration {
  explicit Registration(TestCase& test);
};

// A value printed by a failed CHECK_EQ.
struct Value {
  enum class Kind { Signed, Unsigned } kind;
  uint64_t bits;

  template <typename T>
  static Value of(const T& value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
      return {Kind::Unsigned, reinterpret_cast<uintptr_t>(value)};
    } else if constexpr (std::is_enum_v<T>) {
      return of(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_signed_v<T>) {
      return {Kind::Signed, static_cast<uint64_t>(static_cast<int64_t>(value))};
    } else {
      return {Kind::Unsigned, static_cast<uint64_t>(value)};
    }
  }
};

void fail_check(const char* file, int line, const char* condition);
void fail_equal(const char* file, int line, const char* left_text, const char* right_text, Value left,
                Value right);

template <typename L, typename R>
void check_equal(const char* file, int line, const char* left_text, const char* right_text, const L& left,
                 const R& right) {
  if (!(left == right)) fail_equal(file, line, left_text, right_text, Value::of(left), Value::of(right));
}

// Runs every registered test, printing a line for each.
void run_all();
// Prints "N passed, M failed" and returns the exit status: 0 if every test
// passed and there was at least one, else 1.
int summarise();
// The name of the test that is running, or nullptr between tests.
const char* current_test();
// Counts the running test as failed (after a fault ended it).
void fail_running_test();

}  // namespace boardtest

#define BOARD_TEST(name)                                                           \
  static void name();                                                              \
  static ::boardtest::TestCase name##_test_case{#name, name, nullptr};             \
  static ::boardtest::Registration name##_registration{name##_test_case};          \
  static void name()

#define CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::boardtest::fail_check(__FILE__, __LINE__, #condition))

#define CHECK_EQ(left, right) ::boardtest::check_equal(__FILE__, __LINE__, #left, #right, (left), (right))
