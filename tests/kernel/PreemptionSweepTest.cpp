// Preemption sweeps: one thread performs a kernel operation (ending itself,
// giving up its slice, sleeping, adding a thread) and an interrupt is raised
// at each instruction of it in turn, one run per instruction: the tick, or
// the test interrupt at priority 1, whose handler adds a thread. Every switch
// must resume a runnable thread of the ring, the handler's thread must never
// take the slot of the thread still running, and at the end the kernel's
// invariants must hold and every thread added must have run.
#include <gtest/gtest.h>

#include "KernelBoard.h"

namespace kernel_test {
namespace {

enum Scenario : uint32_t { kKill = 1, kSuspend = 2, kSleep = 3, kAdd = 4 };
enum class Raise { Tick, AddingInterrupt };

struct SweepCase {
  Scenario scenario;
  Raise raise;
  const char* name;
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t kBaseThreads = 4;
constexpr uint64_t kRunBudget = 400'000;
constexpr uint32_t kMargin = 3;  // instructions swept on each side of the window

// Instruction counts at the window's start and end, from a run without interrupts.
struct Window {
  uint64_t first, last;
};

// The window ends when the thread leaves the operation (ADD) or when the
// switch it asks for resumes another thread.
Window measureWindow(Scenario scenario) {
  KernelBoard kb("kernel_sweep");
  kb.startScenario(scenario, 0);
  EXPECT_TRUE(kb.runTo("sweepWindowStart", kRunBudget));
  const uint64_t first = kb.board.instructions();
  const uint32_t end = scenario == kAdd ? kb.address("sweepWindowEnd") : kb.pendSvExit();
  EXPECT_TRUE(kb.runWithBreakpoints({end}, kRunBudget, [](uint32_t) { return false; }));
  return {first, kb.board.instructions()};
}

void raiseAt(KernelBoard& kb, uint64_t instruction, Raise raise) {
  if (raise == Raise::AddingInterrupt) {
    kb.board.pend_irq_at_instruction(instruction, kTestIrq);
  } else {
    vb::Machine& machine = kb.board.machine();
    machine.schedule_at_instruction(instruction, [&machine] { machine.pend_exception(kSysTick); });
  }
}

// What one run saw while it ran.
struct RunRecord {
  bool finished = false;
  uint32_t ticks = 0;
  std::string badResume;  // the first switch to a thread that may not run
};

// Runs to scenarioFinished, checking the thread resumed at every switch.
RunRecord runCheckingSwitches(KernelBoard& kb) {
  RunRecord record;
  const uint32_t exit = kb.pendSvExit(), finished = kb.address("scenarioFinished");
  const uint32_t tick = kb.address("SysTick_Handler");
  kb.runWithBreakpoints({exit, finished, tick}, kRunBudget, [&](uint32_t pc) {
    if (pc == tick) {
      record.ticks++;
      return true;
    }
    record.finished = pc == finished;
    if (!record.finished) record.badResume = resumeProblem(kb.state());
    return !record.finished && record.badResume.empty();
  });
  return record;
}

// The end state: invariants, the thread count, the handler's slot, and
// every thread added during the run has had a turn.
std::vector<std::string> endProblems(KernelBoard& kb, const SweepCase& c, const RunRecord& record) {
  const KernelState s = kb.state();
  std::vector<std::string> problems = invariantProblems(s);
  const uint32_t handlerAdds = kb.symbolWord("handlerAdds");
  if ((c.raise == Raise::Tick ? record.ticks : handlerAdds) != 1) problems.push_back("the interrupt was not taken once");
  const uint32_t expected = kBaseThreads - (c.scenario == kKill) + (c.scenario == kAdd) + handlerAdds;
  if (s.numThread != expected) problems.push_back("NumThread " + std::to_string(s.numThread));
  if (kb.symbolWord("handlerTookRunningSlot") != 0) problems.push_back("the handler's thread took RunPt's slot");
  const uint32_t ran = kb.symbolWord("childRuns");
  if (handlerAdds != 0 && (ran & 1u) == 0) problems.push_back("the handler's thread never ran");
  if (c.scenario == kAdd && (ran & 2u) == 0) problems.push_back("the added thread never ran");
  return problems;
}

// One run with the interrupt at `instruction`; the problems found, if any.
std::vector<std::string> runOnce(const SweepCase& c, uint64_t instruction) {
  KernelBoard kb("kernel_sweep");
  kb.startScenario(c.scenario, 0);
  raiseAt(kb, instruction, c.raise);
  const RunRecord record = runCheckingSwitches(kb);
  if (!record.badResume.empty()) return {record.badResume};
  if (record.finished) return endProblems(kb, c, record);
  std::vector<std::string> problems{"the run never finished"};
  if (kb.symbolWord("handlerTookRunningSlot") != 0) problems.push_back("the handler's thread took RunPt's slot");
  return problems;
}

class PreemptionSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(PreemptionSweep, EveryInstructionOfTheWindow) {
  const SweepCase c = GetParam();
  const Window window = measureWindow(c.scenario);
  ASSERT_GT(window.last, window.first + 10) << "the window was not found";
  for (uint64_t k = window.first - kMargin; k <= window.last + kMargin; k++) {
    const std::vector<std::string> problems = runOnce(c, k);
    for (const std::string& p : problems) ADD_FAILURE() << "interrupt at instruction " << k << ": " << p;
    if (!problems.empty()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, PreemptionSweep,
                         ::testing::Values(SweepCase{kKill, Raise::Tick, "kill_tick"},
                                           SweepCase{kKill, Raise::AddingInterrupt, "kill_add"},
                                           SweepCase{kSuspend, Raise::Tick, "suspend_tick"},
                                           SweepCase{kSuspend, Raise::AddingInterrupt, "suspend_add"},
                                           SweepCase{kSleep, Raise::Tick, "sleep_tick"},
                                           SweepCase{kSleep, Raise::AddingInterrupt, "sleep_add"},
                                           SweepCase{kAdd, Raise::Tick, "add_tick"},
                                           SweepCase{kAdd, Raise::AddingInterrupt, "add_add"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kernel_test
