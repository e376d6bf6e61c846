// Slices measured in core cycles: two spinning threads alternate a slice
// each, a thread that gives up half its slice leaves the next a whole one,
// sleeps count whole slices, a lone thread is switched out and back in on
// every tick, and the tick handler pulses PB22.
#include <gtest/gtest.h>

#include <algorithm>

#include "KernelBoard.h"

namespace kernel_test {
namespace {

enum Scenario : uint32_t {
  kAlternate = 1, kHalfway = 2, kSleep50 = 3, kSleep1 = 4, kAlone = 5, kAllAsleep = 6, kLastEnds = 7,
  kSleepBesideWait = 8, kNineAsleep = 9
};

constexpr uint32_t kSlice = 20000;
// From the tick to the resumed thread: handler, tail chain and swap.
constexpr uint64_t kSwitchAllowance = 200;

struct Switch {
  uint64_t cycle;
  int slot;  // the thread resumed
};

// The first `count` switches, each seen as PendSV is about to return.
std::vector<Switch> recordSwitches(KernelBoard& kb, size_t count, uint64_t budget) {
  std::vector<Switch> switches;
  kb.runWithBreakpoints(kb.withSwitchExits(), budget, [&](uint32_t) {
    const KernelState s = kb.state();
    switches.push_back({kb.board.cycles(), s.slotOf(s.runPt)});
    return switches.size() < count;
  });
  return switches;
}

TEST(Slices, TwoSpinningThreadsAlternateOneWholeSliceEach) {
  KernelBoard kb("kernel_timing");
  kb.startScenario(kAlternate, kSlice);
  const std::vector<Switch> switches = recordSwitches(kb, 9, 20 * kSlice);
  ASSERT_EQ(switches.size(), 9u);
  for (size_t n = 0; n < switches.size(); n++) EXPECT_EQ(switches[n].slot, n % 2 == 0 ? 1 : 0) << n;
  for (size_t n = 1; n < switches.size(); n++) {
    const uint64_t interval = switches[n].cycle - switches[n - 1].cycle;
    EXPECT_GE(interval, kSlice) << n;
    EXPECT_LE(interval, kSlice + kSwitchAllowance) << n;
    EXPECT_EQ(interval, switches[1].cycle - switches[0].cycle) << "slices differ at " << n;
  }
}

// A thread asks for a switch (OS_Suspend, or a handler on its behalf) just as
// its slice runs out: the tick, above PendSV, switches first, and PendSV then
// finds its request served. The thread switched in keeps its whole slice.
TEST(Slices, ASwitchAskedForAsTheTickExpiresIsServedByTheTick) {
  KernelBoard kb("kernel_timing");
  kb.startScenario(kAlternate, kSlice);
  ASSERT_EQ(recordSwitches(kb, 2, 4 * kSlice).size(), 2u);
  kb.board.run_cycles(kSlice / 2);
  const uint32_t asking = kb.symbolWord("RunPt");
  kb.board.machine().pend_exception(kPendSV);
  kb.board.machine().pend_exception(kSysTick);
  const std::vector<Switch> switches = recordSwitches(kb, 2, 4 * kSlice);
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_NE(kb.state().tcbsAddress + sizeof(Tcb) * switches[0].slot, asking) << "the tick resumed the asking thread";
  EXPECT_GE(switches[1].cycle - switches[0].cycle, kSlice) << "the thread switched in lost its slice";
}

TEST(Slices, GivingUpHalfASliceLeavesTheNextThreadAWholeOne) {
  KernelBoard kb("kernel_timing");
  kb.startScenario(kHalfway, kSlice);
  ASSERT_TRUE(kb.runTo("OS_Suspend", 2 * kSlice));
  const std::vector<Switch> switches = recordSwitches(kb, 2, 4 * kSlice);
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0].slot, 1);
  EXPECT_EQ(switches[1].slot, 0);
  // The slice runs from OS_Suspend's clear of the count; the two switches
  // that bound it here (PendSV's, then the tick's own) differ in length.
  EXPECT_GE(switches[1].cycle - switches[0].cycle, kSlice - kSwitchAllowance);
  EXPECT_LE(switches[1].cycle - switches[0].cycle, kSlice + kSwitchAllowance);
}

// A tick that lands while PendSV chooses (after T1 gave up its slice) asks
// for a switch that the one in progress already makes: the chosen thread
// still gets its whole slice.
TEST(Slices, TickDuringTheChoiceDoesNotCostTheChosenThreadItsSlice) {
  KernelBoard kb("kernel_timing");
  kb.startScenario(kHalfway, kSlice);
  ASSERT_TRUE(kb.runTo("chooseNextThread", 2 * kSlice));
  kb.board.machine().pend_exception(kSysTick);
  const std::vector<Switch> switches = recordSwitches(kb, 2, 4 * kSlice);
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0].slot, 1);
  EXPECT_EQ(switches[1].slot, 0);
  EXPECT_GE(switches[1].cycle - switches[0].cycle, kSlice - kSwitchAllowance);
}

// With a 160000-cycle slice (2 ms at 80 MHz) OS_Sleep(50) sleeps 25 ticks:
// the tick that brings Sleep to 0 resumes the sleeper.
TEST(Slices, SleepOf50MsLastsTwentyFiveTicks) {
  constexpr uint32_t kSlice2ms = 160000;
  KernelBoard kb("kernel_timing");
  kb.startScenario(kSleep50, kSlice2ms);
  const uint32_t tick = kb.address("SysTick_Handler");
  uint32_t ticks = 0, sleepAtFirstSwitch = 0;
  int resumedAfterTicks = -1;
  bool firstSwitch = true;
  kb.runWithBreakpoints(kb.withSwitchExits({tick}), 30 * kSlice2ms, [&](uint32_t pc) {
    if (pc == tick) {
      ticks++;
      return true;
    }
    const KernelState s = kb.state();
    if (firstSwitch) sleepAtFirstSwitch = s.tcbs[0].Sleep;
    firstSwitch = false;
    if (s.slotOf(s.runPt) != 0) return true;
    resumedAfterTicks = static_cast<int>(ticks);
    return false;
  });
  EXPECT_EQ(sleepAtFirstSwitch, 25u);
  EXPECT_EQ(resumedAfterTicks, 25);
  kb.board.run_cycles(1000);
  EXPECT_EQ(kb.symbolWord("wokeUp"), 1u);
}

// A Sleep written from outside, as a debugger or a kernel-aware tool does:
// however the value got there, every tick passes the thread over and counts
// it down, and the tick that brings it to 0 may resume it.
TEST(Slices, ASleepWrittenFromOutsideHoldsTheThreadOutAndFallsEveryTick) {
  constexpr uint32_t kTicks = 5;
  KernelBoard kb("kernel_timing");
  kb.startScenario(kAlternate, kSlice);
  ASSERT_EQ(recordSwitches(kb, 3, 8 * kSlice).size(), 3u);
  kb.board.run_cycles(kSlice / 2);
  const uint32_t sleep = kb.state().tcbsAddress + offsetof(Tcb, Sleep);  // slot 0's
  ASSERT_TRUE(kb.board.write_memory(sleep, &kTicks, sizeof kTicks));
  std::vector<uint32_t> left;
  std::vector<int> resumed;
  kb.runWithBreakpoints(kb.withSwitchExits(), 10 * kSlice, [&](uint32_t) {
    const KernelState s = kb.state();
    resumed.push_back(s.slotOf(s.runPt));
    left.push_back(s.tcbs[0].Sleep);
    return resumed.size() < kTicks;
  });
  ASSERT_EQ(resumed.size(), size_t(kTicks));
  for (uint32_t tick = 0; tick < kTicks; tick++) EXPECT_EQ(left[tick], kTicks - 1 - tick) << "after tick " << tick + 1;
  for (uint32_t tick = 0; tick + 1 < kTicks; tick++) EXPECT_EQ(resumed[tick], 1) << "tick " << tick + 1;
  EXPECT_EQ(resumed.back(), 0) << "awake at the last tick, and next in the ring";
}

TEST(Slices, SleepShorterThanASliceOnlyGivesUpTheSlice) {
  constexpr uint32_t kSlice2ms = 160000;
  KernelBoard kb("kernel_timing");
  kb.startScenario(kSleep1, kSlice2ms);
  const std::vector<Switch> switches = recordSwitches(kb, 2, 3 * kSlice2ms);
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0].slot, 1);
  EXPECT_EQ(kb.state().tcbs[0].Sleep, 0u);
  EXPECT_EQ(switches[1].slot, 0);  // back at the first tick
  EXPECT_LE(switches[1].cycle - switches[0].cycle, kSlice2ms + kSwitchAllowance);
}

TEST(Slices, LoneThreadIsSwitchedOutAndBackInOnEveryTick) {
  KernelBoard kb("kernel_timing");
  kb.startScenario(kAlone, kSlice);
  uint32_t lastCount = 0;
  int switches = 0;
  kb.runWithBreakpoints(kb.withSwitchExits(), 6 * kSlice, [&](uint32_t) {
    const KernelState s = kb.state();
    EXPECT_EQ(s.slotOf(s.runPt), 0);
    const uint32_t count = kb.symbolWord("aloneCount");
    EXPECT_GT(count, lastCount);
    lastCount = count;
    return ++switches < 5;
  });
  EXPECT_EQ(switches, 5);
}

// With both threads asleep the processor waits inside PendSV, below every
// interrupt; each sleeper is resumed by the tick that ends its sleep, and no
// switch ever resumes a sleeping thread.
TEST(Slices, WithNoRunnableThreadTheKernelWaitsForTheTickThatWakesOne) {
  KernelBoard kb("kernel_timing");
  kb.startScenario(kAllAsleep, kSlice);  // 5 ms = 20 slices, 10 ms = 40 slices
  const uint32_t tick = kb.address("SysTick_Handler");
  uint32_t ticks = 0;
  std::vector<std::pair<int, uint32_t>> resumed;  // slot, ticks so far
  kb.runWithBreakpoints(kb.withSwitchExits({tick}), 45 * kSlice, [&](uint32_t pc) {
    if (pc == tick) {
      ticks++;
      return true;
    }
    const KernelState s = kb.state();
    EXPECT_EQ(resumeProblem(s), "") << "after " << ticks << " ticks";
    resumed.push_back({s.slotOf(s.runPt), ticks});
    return true;
  });
  EXPECT_GE(ticks, 44u);
  ASSERT_FALSE(resumed.empty());
  EXPECT_EQ(resumed[0], std::make_pair(1, 0u));  // T1 went to sleep, T2 runs
  const auto firstOf = [&](int slot) {
    for (size_t n = 1; n < resumed.size(); n++)
      if (resumed[n].first == slot) return static_cast<int>(resumed[n].second);
    return -1;
  };
  EXPECT_EQ(firstOf(0), 20);  // 5 ms
  EXPECT_EQ(firstOf(1), 40);  // 10 ms
  EXPECT_EQ(kb.symbolWord("wokeUp"), 3u);
}

// The only other thread waits on a semaphore nobody signals: it gives up every
// slice, so no slice ever runs out, yet the sleeper wakes on time: the cycles
// of the cut-short slices add up to the ticks that count it down.
TEST(Slices, SleeperWakesOnTimeWhileTheOtherThreadOnlyWaits) {
  constexpr uint32_t kSlice2ms = 160000, kTenMs = 800000;
  KernelBoard kb("kernel_timing");
  kb.startScenario(kSleepBesideWait, kSlice2ms);
  ASSERT_TRUE(kb.runTo("OS_Sleep", kSlice2ms));
  const uint64_t asleep = kb.board.cycles();
  uint64_t resumed = 0;
  kb.runWithBreakpoints(kb.withSwitchExits(), 15 * kTenMs, [&](uint32_t) {
    const KernelState s = kb.state();
    if (s.slotOf(s.runPt) != 0) return true;
    resumed = kb.board.cycles();
    return false;
  });
  ASSERT_NE(resumed, 0u) << "the sleeper never woke";
  RecordProperty("cyclesAsleep", std::to_string(resumed - asleep));
  EXPECT_GE(resumed - asleep, kTenMs - kSlice2ms / 100);
  EXPECT_LE(resumed - asleep, kTenMs + kSlice2ms / 100);
  kb.board.run_cycles(1000);
  EXPECT_EQ(kb.symbolWord("wokeUp"), 1u);
}

// Nine threads sleep and one only yields: every switch resumes the yielder
// at once (the choice's walk reaches it as its tenth step): the kernel never
// idles while a thread is runnable.
TEST(Slices, LoneRunnableThreadBesideNineSleepersGetsEverySlice) {
  constexpr uint64_t kLongestSwitch = 1000;  // far below the idle wait of a whole slice
  KernelBoard kb("kernel_timing");
  kb.startScenario(kNineAsleep, kSlice);
  ASSERT_TRUE(kb.runTo("OS_Suspend", kSlice));
  ASSERT_TRUE(kb.runWithBreakpoints(kb.withSwitchExits(), 4 * kSlice, [&](uint32_t) {
    return kb.symbolWord("yields") < 2;  // by then all nine sleep
  }));
  const uint32_t pendSv = kb.address("PendSV_Handler"), tick = kb.address("SysTick_Handler");
  const uint32_t yieldsBefore = kb.symbolWord("yields");
  uint32_t switches = 0, resumedOthers = 0;
  uint64_t enteredAt = 0, longest = 0;
  kb.runWithBreakpoints(kb.withSwitchExits({pendSv, tick}), 20 * kSlice, [&](uint32_t pc) {
    if (pc == pendSv || pc == tick) {
      enteredAt = kb.board.cycles();
      return true;
    }
    switches++;
    longest = std::max(longest, kb.board.cycles() - enteredAt);
    const KernelState s = kb.state();
    resumedOthers += s.slotOf(s.runPt) != 0;
    return true;
  });
  EXPECT_GT(switches, 100u);
  EXPECT_LE(longest, kLongestSwitch) << "a switch waited for a runnable thread";
  EXPECT_EQ(resumedOthers, 0u);
  EXPECT_GT(kb.symbolWord("yields") - yieldsBefore, 100u);
  for (int slot = 1; slot < int(kMaxThreads); slot++) EXPECT_NE(kb.state().tcbs[slot].Sleep, 0u) << slot;
}

// Ending the last thread halts the system with interrupts disabled.
TEST(Slices, EndingTheLastThreadStopsTheSystem) {
  KernelBoard kb("kernel_timing");
  kb.startScenario(kLastEnds, kSlice);
  kb.board.run_cycles(3 * kSlice);
  EXPECT_EQ(kb.symbolWord("started"), 1u);
  EXPECT_EQ(kb.symbolWord("NumThread"), 0u);
  EXPECT_TRUE(kb.pcInside("stopSystem"));
  EXPECT_EQ(kb.board.machine().reg(vb::PRIMASK), 1u);
}

// Two toggles of bit 22 as the handler starts, one as it ends: the pin's
// latch, watched instruction by instruction through three ticks.
TEST(Slices, TickHandlerPulsesPB22AndTogglesItOnceMore) {
  constexpr int kHandlerStepLimit = 1000;  // the handler takes about a hundred instructions
  constexpr uint32_t kGpioBDout = 0x400A3280u, kPB22 = 1u << 22;
  KernelBoard kb("kernel_timing");
  kb.startScenario(kAlternate, kSlice);
  for (int tick = 0; tick < 3; tick++) {
    ASSERT_TRUE(kb.runTo("SysTick_Handler", 2 * kSlice));
    std::vector<uint64_t> changes;
    uint32_t level = kb.word(kGpioBDout) & kPB22;
    for (int step = 0; step < kHandlerStepLimit && (kb.board.machine().reg(vb::XPSR) & 0x3F) == kSysTick; step++) {
      kb.board.machine().step();
      const uint32_t now = kb.word(kGpioBDout) & kPB22;
      if (now != level) changes.push_back(kb.board.cycles());
      level = now;
    }
    ASSERT_NE(kb.board.machine().reg(vb::XPSR) & 0x3F, kSysTick) << "the tick handler never returned";
    ASSERT_EQ(changes.size(), 3u) << "tick " << tick;
    EXPECT_LE(changes[1] - changes[0], 2u);  // back-to-back stores: a short pulse
    EXPECT_GT(changes[2] - changes[1], 10u);  // the ring walk lies between
  }
}

}  // namespace
}  // namespace kernel_test
