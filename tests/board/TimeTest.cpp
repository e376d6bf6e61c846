// Simulated time and events: ordering, exact instruction counts, clock changes,
// and the ways a run stops.
#include <thread>

#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

class TimeTest : public BoardTest {
 protected:
  // Thread code: an endless loop mixing 1-, 2- and 3-cycle instructions.
  void start_mixed_loop() {
    Program p(kCode);
    unsigned top = p.label();
    p.bind(top);
    // PUSH and POP of r0 and r1 leave the stack level and keep r0, the address LDR reads, from one
    // pass to the next.
    p << kNop << ldr(1, 0, 0) << push(0b11) << pop(0b11) << kNop;
    p.b_to(top);
    start(p);
    m.set_reg(0, kData);
  }
};

TEST_F(TimeTest, EventsRunInTimeOrderThenSchedulingOrder) {
  start_mixed_loop();
  std::vector<int> order;
  m.schedule_at(5000'000, [&] { order.push_back(3); });
  m.schedule_at(1000'000, [&] { order.push_back(1); });
  m.schedule_at(1000'000, [&] { order.push_back(2); });
  auto cancelled = m.schedule_at(2000'000, [&] { order.push_back(99); });
  // The inner event is due at the very moment its parent runs, so it must run before the one at 5
  // us instead of waiting or being lost.
  m.schedule_at(2000'000, [&] { m.schedule_at(m.now(), [&] { order.push_back(22); }); });
  m.cancel(cancelled);
  m.run_until(10'000'000);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 22, 3}));
}

// Events that ran or were cancelled leave their places to new ones: their
// ids must not reach the events that take those places.
TEST_F(TimeTest, CancellingAnEventThatIsGoneLeavesLaterEventsAlone) {
  start_mixed_loop();
  std::vector<int> order;
  auto ran = m.schedule_at(1000'000, [&] { order.push_back(1); });
  auto cancelled = m.schedule_at(1500'000, [&] { order.push_back(99); });
  m.cancel(cancelled);
  m.run_until(2000'000);
  auto later = m.schedule_at(3000'000, [&] { order.push_back(2); });
  auto latest = m.schedule_at(3500'000, [&] { order.push_back(3); });
  m.schedule_at(2500'000, [&] { m.cancel(latest); });
  // The events scheduled since may now occupy the places these two ids had, so cancelling them,
  // even twice, must remove neither.
  for (auto gone : {ran, cancelled, ran, cancelled}) m.cancel(gone);
  m.run_until(4000'000);
  // This event ran at 3 us, so the cancel must change nothing, and the event scheduled next must
  // still run.
  m.cancel(later);
  m.schedule_at(4500'000, [&] { order.push_back(4); });
  m.run_until(5000'000);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
}

TEST_F(TimeTest, EventsRunAtTheFirstInstructionBoundaryAtOrAfterTheirTime) {
  start_mixed_loop();
  std::vector<uint64_t> seen;
  for (uint64_t c : {7u, 8u, 100u, 101u, 333u})
    m.schedule_after_cycles(c, [&, c] { seen.push_back(m.cycles() - c); });
  m.run_cycles(1000);
  ASSERT_EQ(seen.size(), 5u);
  // The worst case is a 3-cycle instruction that starts one cycle before the event is due and ends
  // 2 cycles after it.
  for (uint64_t late : seen) EXPECT_LE(late, 2u) << "no later than the longest instruction";
}

TEST_F(TimeTest, InstructionEventsHitTheExactCount) {
  start_mixed_loop();
  std::vector<uint64_t> seen;
  // Neighbouring counts such as 17 and 18 demand a stop after each single instruction. At 3 cycles
  // or fewer each, 501 instructions fit in the 5000 cycles.
  for (uint64_t k : {1u, 2u, 3u, 17u, 18u, 500u, 501u})
    m.schedule_at_instruction(k, [&] { seen.push_back(m.instructions()); });
  m.run_cycles(5000);
  EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 3, 17, 18, 500, 501}));
}

TEST_F(TimeTest, InterruptRaisedAtAnInstructionPreemptsBeforeTheNextOne) {
  Program h(kHandlers);
  h << bx(14);
  load(h);
  set_handler(16, kHandlers);
  Program p(kCode);
  for (unsigned i = 0; i < 10; ++i) p << movs(1, uint8_t(i));
  start(p);
  uint32_t enable = 1;
  m.debug_write(0xE000E100, &enable, 4);
  // The line goes up and down within the event, so the interrupt has to be latched as pending to
  // be taken at all.
  m.schedule_at_instruction(4, [&] { m.set_irq_line(0, true); m.set_irq_line(0, false); });
  m.set_breakpoint(kHandlers, true);
  ASSERT_EQ(m.run_cycles(1000).reason, vb::Stop::Breakpoint);
  EXPECT_EQ(m.instructions(), 4u);
  // The exception frame holds r0-r3, r12, LR, the return address and xPSR, which puts the return
  // address at offset 24. Four 2-byte MOVS have run, hence kCode + 8 and 3 in r1.
  EXPECT_EQ(word(reg(vb::SP) + 24), kCode + 8) << "the fifth instruction is next";
  EXPECT_EQ(reg(1), 3u);
}

TEST_F(TimeTest, ClockChangeKeepsTimeContinuous) {
  start_mixed_loop();
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u);
  m.run_cycles(3200);  // 100 us at 32 MHz, give or take the last instruction
  uint64_t c0 = m.cycles();
  vb::Picos t0 = m.now();
  EXPECT_EQ(t0, c0 * 31'250);
  m.set_core_clock_hz(80'000'000);
  // Cycles already run keep their old length: 3200 of them are 100 us, and counting them again at
  // 12,500 ps would move time back to 40 us.
  EXPECT_EQ(m.now(), t0);
  m.run_cycles(800);
  EXPECT_EQ(m.now(), t0 + (m.cycles() - c0) * 12'500);
  bool fired = false;
  vb::Picos due = m.now() + 1'000'000;  // 1 us = 80 cycles
  m.schedule_at(due, [&] { fired = true; EXPECT_GE(m.now(), due); EXPECT_LT(m.now(), due + 3 * 12'500); });
  m.run_until(due + 10'000'000);
  EXPECT_TRUE(fired);
}

TEST_F(TimeTest, ClockWithoutWholePicosecondsStaysExact) {
  start_mixed_loop();
  m.set_core_clock_hz(24'000'000);  // 41666.67 ps per cycle
  uint64_t c0 = m.cycles();
  vb::Picos t0 = m.now();
  m.run_cycles(2'400'001);
  // Multiplying before dividing keeps the fraction: a rounded 41,666 ps per cycle would fall about
  // 1.6 us behind over this run. The product, about 2.4e18, fits in 64 bits.
  EXPECT_EQ(m.now() - t0, (m.cycles() - c0) * 1'000'000'000'000ull / 24'000'000);
}

TEST_F(TimeTest, RunUntilStopsOnceTimeIsReached) {
  start_mixed_loop();
  auto stop = m.run_until(vb::kPicosPerMs);
  EXPECT_EQ(stop.reason, vb::Stop::Limit);
  EXPECT_GE(m.now(), vb::kPicosPerMs);
  EXPECT_LT(m.now(), vb::kPicosPerMs + 3 * 31'250);
  EXPECT_EQ(m.run_until(vb::kPicosPerMs / 2).reason, vb::Stop::Limit) << "already past";
}

TEST_F(TimeTest, StopsFromEventsAndHandlers) {
  start_mixed_loop();
  m.schedule_after_cycles(100, [&] { m.halt(vb::Stop::Unmapped, 0x1234, "model says no"); });
  auto stop = m.run_cycles(10'000);
  EXPECT_EQ(stop.reason, vb::Stop::Unmapped);
  EXPECT_EQ(stop.address, 0x1234u);
  EXPECT_EQ(stop.message, "model says no");
  EXPECT_LT(m.cycles(), 110u);

  uint64_t from = m.cycles();
  // The halt ended only that run: the machine goes on from where it stopped, and the delay counts
  // from the current cycle.
  m.schedule_after_cycles(100, [&] { m.request_stop(); });
  EXPECT_EQ(m.run_cycles(1'000'000).reason, vb::Stop::Requested);
  EXPECT_LT(m.cycles(), from + 110);
}

TEST_F(TimeTest, ExitFromBkptHandlerStopsAfterTheBkpt) {
  Program p(kCode);
  p << movs(0, 3) << bkpt(0xAB) << kNop;
  start(p);
  m.set_bkpt_handler([&](uint8_t) {
    m.exit(int(m.reg(0)));
    return true;
  });
  auto stop = m.run_cycles(1000);
  EXPECT_EQ(stop.reason, vb::Stop::Exit);
  EXPECT_EQ(stop.exit_status, 3);
  EXPECT_EQ(reg(vb::PC), kCode + 4);
}

TEST_F(TimeTest, RequestStopFromAnotherThread) {
  start_mixed_loop();
  std::thread stopper([&] { m.request_stop(); });
  stopper.join();
  // The join puts the request before the run begins, so the run must honour one already pending;
  // with this limit nothing else would end it.
  EXPECT_EQ(m.run_until(UINT64_MAX).reason, vb::Stop::Requested);
}

TEST(TimeDeterminism, SameProgramAndStimuliGiveTheSameRun) {
  auto run = [] {
    vb::Machine m;
    auto put = [&](uint32_t a, uint32_t v) { m.load(a, &v, 4); };
    put(0, kStackTop);
    put(4, kCode | 1);
    put(4 * 15, kHandlers | 1);  // SysTick: BX LR
    uint16_t ret = bx(14);
    m.load(kHandlers, &ret, 2);
    Program p(kCode);
    unsigned top = p.label();
    p.bind(top);
    p << adds_i8(1, 3) << push(0b10) << pop(0b100) << kWfi;
    p.b_to(top);
    const auto& code = p.finish();
    m.load(kCode, code.data(), code.size() * 2);
    m.reset();
    uint32_t load = 999, enable = 3;
    m.debug_write(0xE000E014, &load, 4);
    m.debug_write(0xE000E010, &enable, 4);
    for (int i = 1; i < 50; ++i) m.schedule_after_cycles(777 * i, [&m, i] { m.set_irq_line(i % 4, i % 2); });
    m.run_until(3 * vb::kPicosPerMs);
    return std::tuple{m.cycles(), m.instructions(), m.reg(1)};
  };
  auto first = run();
  EXPECT_EQ(first, run());
  // r1 gains 3 on each pass, and each pass waits in WFI. 3 ms at 32 MHz is 96,000 cycles, so about
  // 96 wakes add some 288, well above the bound.
  EXPECT_GT(std::get<2>(first), 90u) << "woken by SysTick about every 1000 cycles";
}

}  // namespace
}  // namespace vbtest
