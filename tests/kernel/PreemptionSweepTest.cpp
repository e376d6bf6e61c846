// Preemption sweeps: one thread, the performer, does a kernel operation
// (ending itself, giving up its slice, sleeping, adding a thread, waiting on a
// semaphore) and an interrupt is raised at each instruction of it in turn, one
// run per instruction: the tick, or the test interrupt at priority 1, whose
// handler adds a thread and signals the semaphore. With an interferer, the
// tick hands the processor to another thread that does an operation of its
// own inside the performer's window: a thread, not only a handler, ends, adds,
// sleeps, suspends or waits at every instruction of it. Every switch must
// resume a runnable thread of the ring, the handler's thread must never take
// the slot of the thread still running, and at the end the kernel's
// invariants must hold, every thread added must have run and the semaphore's
// units must be conserved.
#include <gtest/gtest.h>

#include <algorithm>

#include "KernelBoard.h"

namespace kernel_test {
namespace {

enum Operation : uint32_t { kNone = 0, kKill = 1, kSuspend = 2, kSleep = 3, kAdd = 4, kWait = 5 };
enum class Raise { Tick, AddingInterrupt };

const char* const kOperationNames[] = {"none", "kill", "suspend", "sleep", "add", "wait"};

struct SweepCase {
  Operation performer;
  Raise raise;
  Operation interferer;
};

std::string caseName(const SweepCase& c) {
  std::string name = kOperationNames[c.performer];
  name += c.raise == Raise::Tick ? "_tick" : "_interrupt";
  if (c.interferer != kNone) name += std::string("_then_thread_") + kOperationNames[c.interferer];
  return name;
}

void PrintTo(const SweepCase& c, std::ostream* out) { *out << caseName(c); }

constexpr uint32_t kBaseThreads = 4;
constexpr uint64_t kRunBudget = 400'000;
constexpr uint32_t kMargin = 3;  // instructions swept on each side of the window

// Instruction counts at the window's start and end, from a run without interrupts.
struct Window {
  uint64_t first, last;
};

void start(KernelBoard& kb, const SweepCase& c) { kb.startScenario(c.performer, c.interferer); }

// The window ends when the performer leaves the operation (ADD, WAIT) or
// when the switch it asks for resumes another thread.
Window measureWindow(const SweepCase& c) {
  KernelBoard kb("kernel_sweep");
  start(kb, c);
  EXPECT_TRUE(kb.runTo("sweepWindowStart", kRunBudget));
  const uint64_t first = kb.board.instructions();
  const bool returns = c.performer == kAdd || c.performer == kWait;
  const std::vector<uint32_t> ends = returns ? std::vector<uint32_t>{kb.address("sweepWindowEnd")} : kb.withSwitchExits();
  EXPECT_TRUE(kb.runWithBreakpoints(ends, kRunBudget, [](uint32_t) { return false; }));
  return {first, kb.board.instructions()};
}

void pendTick(KernelBoard& kb) { kb.board.machine().pend_exception(kSysTick); }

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
  const uint32_t finished = kb.address("scenarioFinished"), tick = kb.address("SysTick_Handler");
  kb.runWithBreakpoints(kb.withSwitchExits({finished, tick}), kRunBudget, [&](uint32_t pc) {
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

// Threads expected at the end: the base set, less those that ended, plus
// those added.
uint32_t expectedThreads(const SweepCase& c, uint32_t handlerAdds) {
  uint32_t threads = kBaseThreads + (c.interferer != kNone) + handlerAdds;
  for (Operation op : {c.performer, c.interferer}) {
    if (op == kKill) threads--;
    if (op == kAdd) threads++;
  }
  return threads;
}

// Every unit is taken once: as many waits pass as there were units for them.
std::vector<std::string> semaphoreProblems(KernelBoard& kb, const SweepCase& c) {
  const uint32_t units = 1 + kb.symbolWord("handlerSignals");
  const uint32_t waiters = (c.performer == kWait) + (c.interferer == kWait);
  const uint32_t passes = kb.symbolWord("semaphorePasses");
  const int32_t value = static_cast<int32_t>(kb.symbolWord("unit"));
  std::vector<std::string> problems;
  if (passes != std::min(units, waiters))
    problems.push_back(std::to_string(passes) + " waits passed with " + std::to_string(units) + " units for " +
                       std::to_string(waiters) + " waiters");
  if (value != static_cast<int32_t>(units) - static_cast<int32_t>(passes))
    problems.push_back("the semaphore ends at " + std::to_string(value));
  return problems;
}

// The end state: invariants, the thread count, the handler's slot, every
// thread added during the run has had a turn, the semaphore's units.
std::vector<std::string> endProblems(KernelBoard& kb, const SweepCase& c, const RunRecord& record) {
  const KernelState s = kb.state();
  std::vector<std::string> problems = invariantProblems(s);
  const uint32_t handlerAdds = kb.symbolWord("handlerAdds");
  if ((c.raise == Raise::Tick ? record.ticks : handlerAdds) != 1) problems.push_back("the interrupt was not taken once");
  if (s.numThread != expectedThreads(c, handlerAdds)) problems.push_back("NumThread " + std::to_string(s.numThread));
  if (kb.symbolWord("handlerTookRunningSlot") != 0) problems.push_back("the handler's thread took RunPt's slot");
  if (c.interferer != kNone && kb.symbolWord("interfererActed") == 0) problems.push_back("the interferer never ran");
  const uint32_t ran = kb.symbolWord("childRuns");
  if (handlerAdds != 0 && (ran & 1u) == 0) problems.push_back("the handler's thread never ran");
  if (c.performer == kAdd && (ran & 2u) == 0) problems.push_back("the performer's thread never ran");
  if (c.interferer == kAdd && (ran & 4u) == 0) problems.push_back("the interferer's thread never ran");
  for (const std::string& p : semaphoreProblems(kb, c)) problems.push_back(p);
  return problems;
}

std::vector<std::string> finish(KernelBoard& kb, const SweepCase& c) {
  const RunRecord record = runCheckingSwitches(kb);
  if (!record.badResume.empty()) return {record.badResume};
  if (record.finished) return endProblems(kb, c, record);
  std::vector<std::string> problems{"the run never finished"};
  if (kb.symbolWord("handlerTookRunningSlot") != 0) problems.push_back("the handler's thread took RunPt's slot");
  return problems;
}

// One run with the interrupt at `instruction`; the problems found, if any.
std::vector<std::string> runOnce(const SweepCase& c, uint64_t instruction) {
  KernelBoard kb("kernel_sweep");
  start(kb, c);
  raiseAt(kb, instruction, c.raise);
  return finish(kb, c);
}

class PreemptionSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(PreemptionSweep, EveryInstructionOfTheWindow) {
  const SweepCase c = GetParam();
  const Window window = measureWindow(c);
  ASSERT_GT(window.last, window.first + 10) << "the window was not found";
  for (uint64_t k = window.first - kMargin; k <= window.last + kMargin; k++) {
    const std::vector<std::string> problems = runOnce(c, k);
    for (const std::string& p : problems) ADD_FAILURE() << "interrupt at instruction " << k << ": " << p;
    if (!problems.empty()) break;
  }
}

std::vector<SweepCase> sweepCases() {
  std::vector<SweepCase> cases;
  for (Operation performer : {kKill, kSuspend, kSleep, kAdd, kWait}) {
    cases.push_back({performer, Raise::Tick, kNone});
    cases.push_back({performer, Raise::AddingInterrupt, kNone});
    for (Operation interferer : {kKill, kSuspend, kSleep, kAdd, kWait})
      cases.push_back({performer, Raise::Tick, interferer});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kernel, PreemptionSweep, ::testing::ValuesIn(sweepCases()),
                         [](const auto& info) { return caseName(info.param); });

// The tick runs with interrupts enabled: a tick raised as the performer's
// operation ends, and the adding interrupt at every instruction of that tick,
// from its entry to its return (PendSV then switches). After a sleep the tick
// also counts the sleeper down.
struct TickWindow {
  uint64_t tick;  // the instruction the tick is raised at
  Window handler;
};

TickWindow measureTickWindow(const SweepCase& c) {
  const uint64_t tick = measureWindow(c).last + 1;  // over a thread, not PendSV
  KernelBoard kb("kernel_sweep");
  start(kb, c);
  raiseAt(kb, tick, Raise::Tick);
  EXPECT_TRUE(kb.runTo("SysTick_Handler", kRunBudget));
  const uint64_t first = kb.board.instructions();
  EXPECT_TRUE(kb.runTo("tickExit", kRunBudget)) << "the tick did not end";
  return {tick, {first, kb.board.instructions()}};
}

class TickSwitchSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TickSwitchSweep, EveryInstructionOfTheTick) {
  const SweepCase c = GetParam();
  const TickWindow window = measureTickWindow(c);
  ASSERT_GT(window.handler.last, window.handler.first + 20) << "the tick was not found";
  for (uint64_t k = window.handler.first - 1; k <= window.handler.last + 1; k++) {
    KernelBoard kb("kernel_sweep");
    start(kb, c);
    raiseAt(kb, window.tick, Raise::Tick);
    raiseAt(kb, k, Raise::AddingInterrupt);
    const std::vector<std::string> problems = finish(kb, c);
    for (const std::string& p : problems) ADD_FAILURE() << "interrupt at instruction " << k << ": " << p;
    if (!problems.empty()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernel, TickSwitchSweep,
                         ::testing::Values(SweepCase{kSleep, Raise::AddingInterrupt, kNone},
                                           SweepCase{kAdd, Raise::AddingInterrupt, kNone}),
                         [](const auto& info) { return caseName(info.param); });

// The race as it was first seen: the tick comes just as the performer, its
// walk to its predecessor done, calls the lock primitive (the `lockCall`-th
// call of `lock` inside the window), and the predecessor, the interferer,
// ends before the performer gets the processor back.
struct WalkRaceCase {
  Operation performer;
  const char* lock;
  int lockCall;
  const char* name;
};

void PrintTo(const WalkRaceCase& c, std::ostream* out) { *out << c.name; }

class PredecessorEndsDuringTheWalk : public ::testing::TestWithParam<WalkRaceCase> {};

TEST_P(PredecessorEndsDuringTheWalk, RingStaysSound) {
  const WalkRaceCase w = GetParam();
  const SweepCase c{w.performer, Raise::Tick, kKill};
  KernelBoard kb("kernel_sweep");
  start(kb, c);
  ASSERT_TRUE(kb.runTo("sweepWindowStart", kRunBudget));
  int calls = 0;
  const bool reached = kb.runWithBreakpoints({kb.address(w.lock)}, kRunBudget, [&](uint32_t) {
    return ++calls < w.lockCall;
  });
  ASSERT_TRUE(reached) << w.lock << " was not called " << w.lockCall << " time(s)";
  pendTick(kb);
  for (const std::string& p : finish(kb, c)) ADD_FAILURE() << p;
}

INSTANTIATE_TEST_SUITE_P(Kernel, PredecessorEndsDuringTheWalk,
                         ::testing::Values(WalkRaceCase{kKill, "OSDisableInterrupts", 1, "kill"},
                                           WalkRaceCase{kAdd, "StartCritical", 2, "add"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kernel_test
