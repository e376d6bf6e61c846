// Exercises the harness's failure paths: the run must print where and why each
// check failed, name a test that faulted, count it, and exit with status 1.
#include "BoardTest.h"

namespace {
volatile int two_plus_two = 4;
}

BOARD_TEST(passing_test) {
  CHECK(two_plus_two == 4);
  CHECK_EQ(two_plus_two, 4);
}

BOARD_TEST(failing_test) {
  CHECK_EQ(two_plus_two, 5);
  CHECK(two_plus_two < 0);
}

// Runs last: the fault ends the program.
BOARD_TEST(faulting_test) { asm volatile("udf #0"); }
