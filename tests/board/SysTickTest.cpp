// SysTick: period LOAD+1, VAL writes, COUNTFLAG, and interrupt timing, all
// computed from the cycle counter.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

constexpr uint32_t kCtrl = 0xE000E010, kLoad = 0xE000E014, kVal = 0xE000E018, kCalib = 0xE000E01C;
constexpr uint32_t kIcsr = 0xE000ED04;
constexpr uint32_t kEnable = 1, kTickInt = 2, kClkSource = 4, kCountFlag = 1u << 16;
constexpr uint32_t kPendStSet = 1u << 26;

class SysTickTest : public BoardTest {
 protected:
  // Thread code: a loop of 1000 one-cycle NOPs, so that for the first 1000
  // cycles every cycle is an instruction boundary.
  void start_sled() {
    Program p(kCode);
    unsigned top = p.label();
    p.bind(top);
    for (unsigned i = 0; i < 1000; ++i) p << kNop;
    // Runs longer than 1000 cycles pass through this branch, where a boundary may fall late, so
    // tests that go that far compare with m.cycles() or check only why the run stopped.
    p.b_to(top);
    start(p);
  }
  // SysTick handler: BX LR with a breakpoint on it.
  void break_in_handler() {
    Program h(kHandlers);
    h << bx(14);
    load(h);
    set_handler(15, kHandlers);
    m.set_breakpoint(kHandlers, true);
  }
  uint64_t run_to_handler() {
    auto stop = m.run_cycles(100'000);
    EXPECT_EQ(stop.reason, vb::Stop::Breakpoint);
    return m.cycles();
  }
};

TEST_F(SysTickTest, InterruptsEveryLoadPlusOneCycles) {
  start_sled();
  break_in_handler();
  poke(kLoad, 99);
  poke(kVal, 0);
  uint64_t enabled_at = m.cycles();
  poke(kCtrl, kEnable | kTickInt);
  // With VAL at 0, the first enabled cycle loads 99 and 99 more reach 0, so SysTick pends every
  // 100 cycles, and exception entry adds 15. The stops come 115, 215 and 315 cycles after
  // enabling; the handler's own time does not accumulate.
  for (uint64_t period = 1; period <= 3; ++period)
    EXPECT_EQ(run_to_handler(), enabled_at + 100 * period + 15) << "period " << period;
}

TEST_F(SysTickTest, ValWriteClearsAndRestartsAWholePeriod) {
  start_sled();
  break_in_handler();
  poke(kLoad, 199);
  poke(kCtrl, kEnable | kTickInt);
  m.run_cycles(150);
  uint64_t written_at = m.cycles();
  poke(kVal, 0x1234);
  EXPECT_EQ(word(kVal), 0u);
  EXPECT_EQ(word(kIcsr) & kPendStSet, 0u) << "a VAL write never pends SysTick";
  // About 50 cycles were left of the first period. The written value is ignored: VAL goes to 0,
  // and a full 200 cycles count from the write.
  EXPECT_EQ(run_to_handler(), written_at + 200 + 15);
}

TEST_F(SysTickTest, ValCountsDownFromLoad) {
  start_sled();
  poke(kLoad, 999);
  uint64_t enabled_at = m.cycles();
  poke(kCtrl, kEnable);
  EXPECT_EQ(word(kVal), 0u);
  m.run_cycles(1);
  EXPECT_EQ(word(kVal), 999u);
  m.run_cycles(250);
  EXPECT_EQ(word(kVal), 1000 - (m.cycles() - enabled_at));
  m.run_cycles(1000);
  // The outer remainder covers an elapsed time that is a multiple of 1000, where VAL is 0 and not
  // 1000. With 1251 cycles elapsed, 1000 - 251 gives 749.
  EXPECT_EQ(word(kVal), (1000 - (m.cycles() - enabled_at) % 1000) % 1000) << "wrapped once";
}

TEST_F(SysTickTest, CountFlagIsClearedBySoftwareReadsOnly) {
  Program p(kCode);
  p << ldr_lit(0, 4) << ldr(1, 0, 0) << ldr(2, 0, 0) << b(0);  // then B . at kCode + 6
  p.word(kCtrl);
  start(p);
  poke(kLoad, 9);
  poke(kCtrl, kEnable);
  // The counter wraps while the core spins on B ., which never reads CTRL, so COUNTFLAG is still
  // set when the two loads run.
  m.set_reg(vb::PC, kCode + 6);
  m.run_cycles(30);
  m.set_reg(vb::PC, kCode);
  ASSERT_NE(word(kCtrl) & kCountFlag, 0u);
  EXPECT_NE(word(kCtrl) & kCountFlag, 0u) << "the debugger's read keeps COUNTFLAG";
  steps(3);
  EXPECT_NE(reg(1) & kCountFlag, 0u);
  EXPECT_EQ(reg(2) & kCountFlag, 0u) << "the first software read cleared it";
  EXPECT_EQ(reg(1) & ~kCountFlag, kEnable | kClkSource);
}

TEST_F(SysTickTest, RegistersMaskAndIdentify) {
  start_sled();
  poke(kLoad, 0xFFFFFFFF);
  EXPECT_EQ(word(kLoad), 0x00FFFFFFu);
  EXPECT_EQ(word(kCalib), 0xC004E1FFu);  // NOREF, SKEW, 10 ms at 32 MHz
  EXPECT_EQ(word(kCtrl), kClkSource);
}

TEST_F(SysTickTest, DisabledCounterHoldsItsValue) {
  start_sled();
  poke(kLoad, 500);
  poke(kCtrl, kEnable);
  m.run_cycles(100);
  poke(kCtrl, 0);
  uint32_t held = word(kVal);
  m.run_cycles(300);
  EXPECT_EQ(word(kVal), held);
  uint64_t resumed_at = m.cycles();
  poke(kCtrl, kEnable);
  m.run_cycles(10);
  // Resuming does not reload: 100 cycles from LOAD 500 leave 401, and 10 more leave 391.
  EXPECT_EQ(word(kVal), held - (m.cycles() - resumed_at));
}

TEST_F(SysTickTest, LoadZeroStopsAfterReachingZero) {
  start_sled();
  break_in_handler();
  poke(kLoad, 49);
  poke(kCtrl, kEnable | kTickInt);
  run_to_handler();
  // The second period has already loaded 49, so it still counts down and pends once; only the
  // reload after that takes the 0.
  poke(kLoad, 0);
  auto stop = m.run_cycles(2000);
  EXPECT_EQ(stop.reason, vb::Stop::Breakpoint) << "the step to zero already under way fires";
  stop = m.run_cycles(2000);
  EXPECT_EQ(stop.reason, vb::Stop::Limit) << "then the counter stays at zero";
  EXPECT_EQ(word(kVal), 0u);
}

TEST_F(SysTickTest, CountsCoreCyclesAcrossAClockChange) {
  start_sled();
  break_in_handler();
  poke(kLoad, 799);
  uint64_t enabled_at = m.cycles();
  poke(kCtrl, kEnable | kTickInt);
  m.run_cycles(300);
  m.set_core_clock_hz(80'000'000);
  // The 300 cycles at 32 MHz and the 500 at 80 MHz make up one period of 800, because the counter
  // follows cycles and not time.
  EXPECT_EQ(run_to_handler(), enabled_at + 800 + 15);
}

}  // namespace
}  // namespace vbtest
