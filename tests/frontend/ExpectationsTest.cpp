// How `vboard run` turns expectations and the way a run stopped into an exit
// code: the table below is the command's contract with CI scripts.
#include "session/Expectations.h"

#include <gtest/gtest.h>

#include "session/ExitCodes.h"

namespace vb::test {
namespace {

struct VerdictCase {
  const char* name;
  std::vector<std::string> expect, fail;
  std::optional<int> expect_exit;
  std::string printed;
  Stop stop;
  int status;             // for Stop::Exit
  bool stops_early;       // observe() asks to stop once `printed` is seen
  int exit_code;
  const char* message;    // a part of the verdict's message
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class ExpectationsDecide : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ExpectationsDecide, TheExitCode) {
  const VerdictCase& c = GetParam();
  Expectations expectations(c.expect, c.fail, c.expect_exit);
  // Feed the text one byte at a time: texts must be found across writes.
  std::string text;
  bool stop_now = false;
  for (char ch : c.printed) {
    text += ch;
    stop_now = expectations.observe(text, text.size() - 1) || stop_now;
  }
  EXPECT_EQ(stop_now, c.stops_early);
  StopInfo stop;
  stop.reason = c.stop;
  stop.exit_status = c.status;
  const Verdict verdict = expectations.verdict(stop);
  EXPECT_EQ(verdict.exit_code, c.exit_code);
  EXPECT_NE(verdict.message.find(c.message), std::string::npos) << verdict.message;
}

using namespace exit_code;
const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ExpectationsDecide,
    ::testing::Values(
        // No expectation: the program's status decides, then the time limit.
        VerdictCase{"ExitZero", kNone, kNone, {}, "hi", Stop::Exit, 0, false, kPassed, "status 0"},
        VerdictCase{"ExitStatusPassesThrough", kNone, kNone, {}, "", Stop::Exit, 3, false, 3, "status 3"},
        VerdictCase{"LargeStatusIsClamped", kNone, kNone, {}, "", Stop::Exit, 200, false, kProgramStatusMax,
                    "exit code 63"},
        VerdictCase{"NegativeStatusIsClamped", kNone, kNone, {}, "", Stop::Exit, -1, false, kProgramStatusMax,
                    "status -1"},
        VerdictCase{"TimeLimit", kNone, kNone, {}, "", Stop::Limit, 0, false, kTimeLimit, "time limit"},
        VerdictCase{"OnlyFailTextsDoNotDecideATimeout", kNone, {"panic"}, {}, "fine", Stop::Limit, 0, false,
                    kTimeLimit, "time limit"},
        // Expected texts.
        VerdictCase{"AllExpectedSeen", {"a1", "b2"}, kNone, {}, "xb2ya1", Stop::Requested, 0, true, kPassed, "passed"},
        VerdictCase{"OneExpectedMissingAtLimit", {"a1", "b2"}, kNone, {}, "a1", Stop::Limit, 0, false,
                    kExpectationFailed, "\"b2\""},
        VerdictCase{"ExitBeforeExpected", {"done"}, kNone, {}, "do", Stop::Exit, 0, false, kExpectationFailed,
                    "before printing \"done\""},
        VerdictCase{"ExpectedSeenThenStatusIgnored", {"done"}, kNone, {}, "done", Stop::Exit, 5, true, kPassed,
                    "passed"},
        VerdictCase{"FailTextWins", {"done"}, {"panic"}, {}, "done panic", Stop::Requested, 0, true,
                    kExpectationFailed, "\"panic\""},
        VerdictCase{"FailTextBeforeExit", kNone, {"oops"}, {}, "oops", Stop::Exit, 0, true, kExpectationFailed,
                    "\"oops\""},
        // Expected exit status: the run goes on until the program exits.
        VerdictCase{"ExpectedStatus", {"sum=42"}, kNone, 3, "sum=42", Stop::Exit, 3, false, kPassed, "status 3"},
        VerdictCase{"WrongStatus", {"sum=42"}, kNone, 3, "sum=42", Stop::Exit, 0, false, kExpectationFailed,
                    "expected status 3"},
        VerdictCase{"StatusButNotText", {"sum=42"}, kNone, 3, "sum=41", Stop::Exit, 3, false, kExpectationFailed,
                    "\"sum=42\""},
        VerdictCase{"NoExitBeforeLimit", kNone, kNone, 0, "", Stop::Limit, 0, false, kExpectationFailed,
                    "exited with status 0"},
        // Stops that are not the program's choice.
        VerdictCase{"Lockup", {"x"}, kNone, {}, "", Stop::Lockup, 0, false, kFault, "lockup"},
        VerdictCase{"Unmapped", kNone, kNone, {}, "", Stop::Unmapped, 0, false, kUnmapped, "unmapped"},
        VerdictCase{"Interrupted", {"x"}, kNone, {}, "", Stop::Requested, 0, false, kInterrupted, "interrupted"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vb::test
