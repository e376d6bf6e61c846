// The exception model: stacking, EXC_RETURN, priorities and preemption,
// tail-chaining, late arrival, PRIMASK, level-sensitive lines, sleep.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

// These tests pend exceptions through the machine interface, the interrupt lines or the
// memory-mapped system registers, then step and check what was entered, stacked and charged. A
// step that takes an exception stops at the handler's first instruction without running it, so
// entry costs and handler instructions can be counted separately. An exception return and any
// tail-chained entry happen within the step of the returning instruction. Handlers are placed in
// code memory and entered in the vector table before the thread program starts.
constexpr uint32_t kIser = 0xE000E100, kIspr = 0xE000E200, kIcpr = 0xE000E280, kIpr = 0xE000E400;
constexpr uint32_t kIcsr = 0xE000ED04, kVtor = 0xE000ED08, kAircr = 0xE000ED0C, kScr = 0xE000ED10;
constexpr uint32_t kShpr2 = 0xE000ED1C, kShpr3 = 0xE000ED20;
constexpr unsigned kSvcall = 11, kPendSV = 14, kSysTick = 15;
// Exception number of an external interrupt, as IPSR and the vector table use it: IRQ0 is 16.
constexpr unsigned irq(unsigned n) { return 16 + n; }

class ExceptionTest : public BoardTest {
 protected:
  // A handler at kHandlers + 0x40 * slot made of `body` followed by BX LR.
  uint32_t handler(unsigned exception, unsigned slot, std::vector<uint16_t> body = {}) {
    // Slots are 0x40 bytes apart, so a body and its BX LR must fit in 32 halfwords.
    uint32_t at = kHandlers + 0x40 * slot;
    Program p(at);
    p << body << bx(14);
    load(p);
    set_handler(exception, at);
    return at;
  }
  // Thread code: a long run of NOPs.
  void start_nops(unsigned count = 64) {
    Program p(kCode);
    for (unsigned i = 0; i < count; ++i) p << kNop;
    start(p);
  }
  void enable_irqs(uint32_t mask) { poke(kIser, mask); }
  void set_irq_priority(unsigned n, uint8_t level) {
    // Four interrupts share a priority word, so the other three bytes are kept. IRQ5 at level 0x40
    // changes bits 15:8 of the word at kIpr + 4.
    uint32_t w = word(kIpr + 4 * (n / 4));
    unsigned shift = 8 * (n % 4);
    poke(kIpr + 4 * (n / 4), (w & ~(0xFFu << shift)) | uint32_t(level) << shift);
  }
  // Steps until PC leaves the handler code or the thread code, at most `limit` times.
  void step_until_pc(uint32_t pc, unsigned limit = 100) {
    for (unsigned i = 0; i < limit && reg(vb::PC) != pc; ++i) steps(1);
    ASSERT_EQ(reg(vb::PC), pc);
  }
};

TEST_F(ExceptionTest, EntryStacksAnAlignedFrameAndRecordsThePadding) {
  // One of the two values is 4 off an 8-byte boundary, so the loop covers entry both with and
  // without padding.
  for (uint32_t sp : {kStackTop - 4, kStackTop - 8}) {
    uint32_t h = handler(irq(0), 0);
    start_nops();
    m.set_reg(vb::SP, sp);
    for (unsigned i = 0; i < 13; ++i) m.set_reg(i, 0x100 + i);
    m.set_reg(vb::LR, 0xAAAA);
    // N, V and the Thumb bit. Neither NOP nor BX changes flags, so the final check shows that they
    // went through the frame.
    m.set_reg(vb::XPSR, 0x91000000);
    steps(2);
    enable_irqs(1);
    m.pend_exception(irq(0));
    uint64_t before = m.cycles();
    steps(1);
    EXPECT_EQ(m.cycles() - before, 15u) << "entry latency";
    // Eight words are stacked and SP is then rounded down to 8 bytes. An SP ending in 0xC gives a
    // frame 36 bytes below it, and bit 9 of the stacked xPSR records the 4 bytes to add back on
    // return.
    uint32_t frame = (sp - 32) & ~7u;
    ASSERT_EQ(reg(vb::SP), frame);
    EXPECT_EQ(reg(vb::PC), h);
    // EXC_RETURN for Thread mode on the main stack; 0xFFFFFFFD selects the process stack and
    // 0xFFFFFFF1 Handler mode.
    EXPECT_EQ(reg(vb::LR), 0xFFFFFFF9u);
    EXPECT_EQ(exception(), irq(0));
    const uint32_t expected[8] = {0x100, 0x101, 0x102, 0x103, 0x10C, 0xAAAA, kCode + 4,
                                  0x91000000u | (sp & 4 ? 1u << 9 : 0)};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(word(frame + 4 * i), expected[i]) << "word " << i;
    // Spoils the live register, so the later 0x100 can only have come from the frame.
    m.set_reg(0, 0xDEAD);
    steps(1);  // BX LR
    EXPECT_EQ(reg(vb::SP), sp);
    EXPECT_EQ(reg(vb::PC), kCode + 4);
    EXPECT_EQ(reg(0), 0x100u);
    EXPECT_EQ(reg(vb::XPSR), 0x91000000u);
  }
}

TEST_F(ExceptionTest, ReturnCostsBxPlusUnstacking) {
  handler(irq(0), 0);
  start_nops();
  enable_irqs(1);
  m.pend_exception(irq(0));
  steps(1);
  uint64_t before = m.cycles();
  steps(1);
  // BX costs 2 and unstacking 10, both within the single step.
  EXPECT_EQ(m.cycles() - before, 2 + 10u);
  EXPECT_EQ(exception(), 0u);
}

TEST_F(ExceptionTest, ThreadOnPspStacksThereAndReturnsThere) {
  // The push and pop use the handler's own stack, so the final MSP check also shows that it ends
  // balanced.
  handler(irq(0), 0, {push(0b1), pop(0b1)});
  start_nops();
  m.set_reg(vb::PSP, kData + 0x200);
  m.set_reg(vb::CONTROL, 2);
  enable_irqs(1);
  m.pend_exception(irq(0));
  steps(1);
  EXPECT_EQ(reg(vb::LR), 0xFFFFFFFDu);
  EXPECT_EQ(reg(vb::PSP), kData + 0x200 - 32);
  EXPECT_EQ(reg(vb::SP), kStackTop) << "handlers run on MSP";
  // The stack select bit reads as 0 in Handler mode and is set again by the return.
  EXPECT_EQ(reg(vb::CONTROL), 0u);
  steps(3);
  EXPECT_EQ(exception(), 0u);
  EXPECT_EQ(reg(vb::CONTROL), 2u);
  EXPECT_EQ(reg(vb::SP), kData + 0x200);
  EXPECT_EQ(reg(vb::MSP), kStackTop);
}

TEST_F(ExceptionTest, TailChainingKeepsTheFrameAndSkipsUnstacking) {
  uint32_t h0 = handler(irq(0), 0);
  uint32_t h1 = handler(irq(1), 1);
  start_nops();
  enable_irqs(3);
  // One write pends both interrupts. Their priorities are equal, so IRQ0 goes first and IRQ1 waits
  // for its return.
  poke(kIspr, 3);
  steps(1);
  ASSERT_EQ(reg(vb::PC), h0);
  uint32_t frame = reg(vb::SP);
  uint64_t before = m.cycles();
  steps(1);
  EXPECT_EQ(reg(vb::PC), h1);
  // BX costs 2 and the chained entry 7, in place of 10 to unstack and 15 to stack again.
  EXPECT_EQ(m.cycles() - before, 2 + 7u);
  EXPECT_EQ(reg(vb::SP), frame);
  EXPECT_EQ(reg(vb::LR), 0xFFFFFFF9u);
  steps(1);
  EXPECT_EQ(exception(), 0u);
  EXPECT_EQ(reg(vb::SP), kStackTop);
}

TEST_F(ExceptionTest, OnlyAStrictlyHigherPriorityPreempts) {
  uint32_t h0 = handler(irq(0), 0, {kNop, kNop, kNop});
  uint32_t h1 = handler(irq(1), 1);
  uint32_t h2 = handler(irq(2), 2);
  start_nops();
  set_irq_priority(0, 0x80);
  set_irq_priority(1, 0x80);  // equal: waits
  set_irq_priority(2, 0x40);  // higher: preempts
  enable_irqs(7);
  m.pend_exception(irq(0));
  steps(1);
  ASSERT_EQ(reg(vb::PC), h0);
  m.pend_exception(irq(1));
  steps(1);
  EXPECT_EQ(reg(vb::PC), h0 + 2) << "equal priority does not preempt";
  m.pend_exception(irq(2));
  steps(1);
  EXPECT_EQ(reg(vb::PC), h2);
  EXPECT_EQ(reg(vb::LR), 0xFFFFFFF1u) << "nested: return to Handler mode";
  steps(1);  // IRQ2 returns to IRQ0, not to IRQ1 (which cannot preempt IRQ0)
  EXPECT_EQ(reg(vb::PC), h0 + 2);
  EXPECT_EQ(exception(), irq(0));
  // IRQ0 still has two NOPs and its BX to run before IRQ1 can chain. The thread had not run
  // anything before the first entry, so the last return lands on kCode.
  step_until_pc(h1);
  step_until_pc(kCode);
  EXPECT_EQ(exception(), 0u);
}

TEST_F(ExceptionTest, PriorityWinsAndTiesGoToTheLowerNumber) {
  uint32_t h1 = handler(irq(1), 1);
  uint32_t h3 = handler(irq(3), 3);
  uint32_t h5 = handler(irq(5), 5);
  start_nops();
  set_irq_priority(5, 0x40);
  set_irq_priority(1, 0xC0);
  set_irq_priority(3, 0xC0);
  // The mask selects IRQs 1, 3 and 5. They are pended by one write, so the order of service
  // depends on priority and number, not on arrival.
  enable_irqs(0b101010);
  poke(kIspr, 0b101010);
  steps(1);
  EXPECT_EQ(reg(vb::PC), h5) << "highest priority, not lowest number";
  steps(1);
  EXPECT_EQ(reg(vb::PC), h1) << "tie between 1 and 3";
  steps(1);
  EXPECT_EQ(reg(vb::PC), h3);
}

TEST_F(ExceptionTest, PendSvAtLowerPriorityRunsAfterSysTick) {
  // SysTick at 0x80 pends PendSV at 0xC0: PendSV waits, then tail-chains.
  Program st(kHandlers);
  // The four instructions take 8 bytes, so the literals sit at offsets 8 and 12. The first load
  // sees PC as 4 and adds 4; the second sees 6, aligned down to 4, and adds 8.
  st << ldr_lit(0, 4) << ldr_lit(1, 8) << str(1, 0, 0) << bx(14);
  st.word(kIcsr);
  st.word(1u << 28);
  load(st);
  set_handler(kSysTick, kHandlers);
  uint32_t pendsv = handler(kPendSV, 2);
  start_nops();
  // SysTick's priority is the top byte and PendSV's the one below it.
  poke(kShpr3, 0x80C00000);
  m.pend_exception(kSysTick);
  steps(1);
  EXPECT_EQ(exception(), kSysTick);
  // Two loads and the store that pends PendSV; the BX is left for the next step.
  steps(3);
  EXPECT_EQ(word(kIcsr) & (1u << 28), 1u << 28) << "PendSV pending";
  EXPECT_EQ(exception(), kSysTick);
  steps(1);
  EXPECT_EQ(reg(vb::PC), pendsv);
  EXPECT_EQ(word(kIcsr) & (1u << 28), 0u) << "entry clears PENDSVSET";
}

TEST_F(ExceptionTest, PrimaskHoldsInterruptsUntilCpsie) {
  Program p(kCode);
  p << kCpsid << kNop << kNop << kCpsie << kNop;
  uint32_t h = handler(irq(4), 0);
  start(p);
  enable_irqs(1u << 4);
  steps(1);
  m.pend_exception(irq(4));
  steps(2);
  EXPECT_EQ(exception(), 0u);
  EXPECT_NE(word(kIcsr) & (1u << 22), 0u) << "ISRPENDING";
  // VECTPENDING shows the waiting exception, here 16 + 4 = 20, even while PRIMASK keeps it from
  // being taken.
  EXPECT_EQ((word(kIcsr) >> 12) & 0x3F, irq(4)) << "VECTPENDING";
  steps(1);  // CPSIE
  // CPSIE retires in its own step and the interrupt is taken here, ahead of the last NOP. The
  // stacked PC is the seventh frame word, at offset 24.
  steps(1);
  EXPECT_EQ(reg(vb::PC), h);
  EXPECT_EQ(word(reg(vb::SP) + 24), kCode + 8) << "returns to the instruction after CPSIE";
  EXPECT_EQ(word(kIcsr) & 0x3F, irq(4)) << "VECTACTIVE";
}

TEST_F(ExceptionTest, NmiIgnoresPrimask) {
  uint32_t h = handler(2, 0);
  start_nops();
  m.set_reg(vb::PRIMASK, 1);
  // Bit 31 of ICSR pends the NMI, whose fixed priority PRIMASK does not mask.
  poke(kIcsr, 1u << 31);
  steps(1);
  EXPECT_EQ(reg(vb::PC), h);
  EXPECT_EQ(exception(), 2u);
}

TEST_F(ExceptionTest, DisabledInterruptStaysPending) {
  handler(irq(6), 0);
  start_nops();
  m.pend_exception(irq(6));
  steps(2);
  EXPECT_EQ(exception(), 0u);
  EXPECT_EQ(word(kIspr), 1u << 6);
  // Enabling is enough, because the pending bit set earlier was kept.
  enable_irqs(1u << 6);
  steps(1);
  EXPECT_EQ(exception(), irq(6));
}

TEST_F(ExceptionTest, SvcIsTakenWithTheNextInstructionAsReturnAddress) {
  Program p(kCode);
  p << kNop << svc(7) << kNop;
  uint32_t h = handler(kSvcall, 0);
  start(p);
  // The NOP and the SVC. The SVC only makes SVCall pending, so the handler is entered in the step
  // after it.
  steps(2);
  EXPECT_EQ(exception(), 0u) << "the SVC itself retired";
  steps(1);
  EXPECT_EQ(reg(vb::PC), h);
  EXPECT_EQ(word(reg(vb::SP) + 24), kCode + 4);
}

TEST_F(ExceptionTest, LevelLineRependsAfterReturnUntilLowered) {
  uint32_t h = handler(irq(2), 0);
  start_nops();
  enable_irqs(1u << 2);
  m.set_irq_line(2, true);
  steps(1);
  ASSERT_EQ(reg(vb::PC), h);
  m.set_irq_line(2, true);  // still high while active: no extra pend
  // Entry cleared the pending bit, and the line did not rise again, so the bit stays clear while
  // the handler is active.
  EXPECT_EQ(word(kIspr), 0u);
  // The return samples the line as still high, pends the interrupt again and chains straight back
  // into the handler.
  steps(1);
  EXPECT_EQ(reg(vb::PC), h) << "line still high: taken again";
  m.set_irq_line(2, false);
  steps(1);
  EXPECT_EQ(exception(), 0u);
  EXPECT_EQ(word(kIspr), 0u);
}

TEST_F(ExceptionTest, IcprClearsOnlyWhenTheLineIsLow) {
  start_nops();
  m.set_irq_line(9, true);
  // With the line high the clear has no lasting effect. The interrupt is never enabled, so the
  // pending bit can be watched without an entry.
  poke(kIcpr, 1u << 9);
  EXPECT_EQ(word(kIspr), 1u << 9);
  m.set_irq_line(9, false);
  EXPECT_EQ(word(kIspr), 1u << 9) << "lowering the line does not unpend";
  poke(kIcpr, 1u << 9);
  EXPECT_EQ(word(kIspr), 0u);
}

TEST_F(ExceptionTest, LateArrivalTakesTheHigherVectorWithTheSameEntry) {
  uint32_t h0 = handler(irq(0), 0);
  uint32_t h1 = handler(irq(1), 1);
  start_nops();
  set_irq_priority(0, 0x80);
  set_irq_priority(1, 0x40);
  enable_irqs(3);
  m.pend_exception(irq(0));
  // Five cycles falls inside the 15-cycle entry for IRQ0. The pulse leaves IRQ1 pending after the
  // line drops, so it runs once and does not repeat.
  m.schedule_after_cycles(5, [&] { m.set_irq_line(1, true); m.set_irq_line(1, false); });
  uint64_t before = m.cycles();
  steps(1);
  EXPECT_EQ(reg(vb::PC), h1);
  // The vector is chosen after stacking, so the switch to IRQ1 adds no cycles and no second frame.
  EXPECT_EQ(m.cycles() - before, 15u);
  EXPECT_EQ(word(reg(vb::SP) + 24), kCode) << "frame of the thread";
  steps(1);
  EXPECT_EQ(reg(vb::PC), h0) << "IRQ0 tail-chains after";
}

// A value sent to BX in a handler; nested says whether that handler has preempted another one.
struct BadReturn {
  const char* name;
  uint32_t value;
  bool nested;
};

void PrintTo(const BadReturn& c, std::ostream* os) { *os << c.name; }

class ExceptionReturnTest : public ExceptionTest, public ::testing::WithParamInterface<BadReturn> {};

TEST_P(ExceptionReturnTest, InvalidValueOrModeMismatchFaults) {
  handler(irq(0), 0, {bx(0)});
  handler(irq(1), 1);
  start_nops();
  // IRQ0 keeps its reset priority of 0, so it can preempt IRQ1 and build the nested case.
  set_irq_priority(1, 0x40);
  enable_irqs(3);
  m.pend_exception(GetParam().nested ? irq(1) : irq(0));
  steps(1);
  if (GetParam().nested) {
    m.pend_exception(irq(0));
    steps(1);
  }
  ASSERT_EQ(exception(), irq(0));
  // The value is loaded after entry, just before the handler's BX r0 uses it.
  m.set_reg(0, GetParam().value);
  steps(1);  // BX r0
  // The bad return leaves a fault pending, and this step enters HardFault.
  steps(1);
  EXPECT_EQ(exception(), 3u) << m.last_fault();
  EXPECT_NE(m.last_fault().find("exception return"), std::string::npos) << m.last_fault();
}

// Two values are malformed: one has a low digit that is not 1, 9 or D, the other lacks ones in its
// middle bits. The other two are valid codes that contradict the current nesting.
INSTANTIATE_TEST_SUITE_P(Values, ExceptionReturnTest,
                         ::testing::Values(BadReturn{"reserved_value", 0xFFFFFFF5, false},
                                           BadReturn{"to_handler_from_outermost", 0xFFFFFFF1, false},
                                           BadReturn{"to_thread_while_nested", 0xFFFFFFF9, true},
                                           BadReturn{"not_all_ones", 0xF0000001, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExceptionTest, MovPcWithExcReturnIsABranchNotAReturn) {
  handler(irq(0), 0, {mov(15, 14)});
  start_nops();
  enable_irqs(1);
  m.pend_exception(irq(0));
  steps(2);
  // MOV writes PC as a plain branch and drops bit 0 of 0xFFFFFFF9. On ARMv6-M just BX and POP
  // perform an exception return.
  EXPECT_EQ(reg(vb::PC), 0xFFFFFFF8u);
  EXPECT_EQ(exception(), irq(0));
  steps(2);  // the fetch faults
  EXPECT_EQ(exception(), 3u);
}

TEST_F(ExceptionTest, PopPcReturnsFromHandler) {
  handler(irq(0), 0, {push(0b10000, true), movs(4, 9), pop(0b10000, true)});
  start_nops();
  m.set_reg(4, 44);
  enable_irqs(1);
  m.pend_exception(irq(0));
  steps(1);
  uint64_t before = m.cycles();
  steps(3);
  EXPECT_EQ(exception(), 0u);
  EXPECT_EQ(reg(4), 44u);
  EXPECT_EQ(reg(vb::PC), kCode);
  // PUSH of two registers takes 3, MOVS 1, POP with PC 3 + 2, and unstacking 10, giving 19.
  EXPECT_EQ(m.cycles() - before, 3 + 1 + (3 + 2) + 10u);
}

TEST_F(ExceptionTest, VtorRelocatesTheVectorTable) {
  uint32_t h = handler(irq(3), 0);
  start_nops();
  constexpr uint32_t kTable = 0x20204000;
  // The new table points IRQ3 at a different handler from the old one, so PC tells which table was
  // read. Bit 0 is the Thumb bit a vector needs.
  poke(kTable + 4 * irq(3), (h + 0x40) | 1);
  Program other(h + 0x40);
  other << bx(14);
  load(other);
  poke(kVtor, kTable);
  EXPECT_EQ(word(kVtor), kTable);
  enable_irqs(1u << 3);
  m.pend_exception(irq(3));
  steps(1);
  EXPECT_EQ(reg(vb::PC), h + 0x40);
}

TEST_F(ExceptionTest, SystemResetRequestResetsTheCore) {
  start_nops();
  int resets = 0;
  m.set_system_reset_handler([&] { ++resets; });
  steps(3);
  // PRIMASK and the enables are set to nonzero values so that the later zeros prove the reset
  // cleared them.
  m.set_reg(vb::PRIMASK, 1);
  enable_irqs(5);
  poke(kAircr, 0x12340004);  // wrong key: ignored
  steps(1);
  EXPECT_EQ(resets, 0);
  // The request is bit 2, and it counts only with 0x05FA in the upper halfword.
  poke(kAircr, 0x05FA0004);
  steps(1);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(reg(vb::PC), kCode + 2) << "first instruction after reset has run";
  EXPECT_EQ(reg(vb::PRIMASK), 0u);
  EXPECT_EQ(word(kIser), 0u);
}

TEST_F(ExceptionTest, ScbIdentificationAndPriorityRegisters) {
  start_nops();
  EXPECT_EQ(word(0xE000ED00), 0x410CC601u);
  EXPECT_EQ(word(0xE000ED14), 0x208u);
  EXPECT_EQ(word(kAircr), 0xFA050000u);
  poke(kShpr2, 0xFFFFFFFF);
  poke(kShpr3, 0xFFFFFFFF);
  poke(kIpr + 8, 0xFFFFFFFF);
  // Priority bytes keep their top two bits, so 0xFF reads back as 0xC0. SHPR2 holds one priority,
  // SVCall's; SHPR3 holds those of PendSV and SysTick.
  EXPECT_EQ(word(kShpr2), 0xC0000000u);
  EXPECT_EQ(word(kShpr3), 0xC0C00000u);
  EXPECT_EQ(word(kIpr + 8), 0xC0C0C0C0u);
  poke(kScr, 0xFF);
  // The bits that stick are 1, 2 and 4: sleep on exit, deep sleep and send event on pend.
  EXPECT_EQ(word(kScr), 0x16u);
  EXPECT_EQ(word(0xE000E104), 0u) << "interrupts 32+ do not exist";
}

// --- Sleep ---

TEST_F(ExceptionTest, WfiWithPrimaskWakesWithoutTakingTheInterrupt) {
  Program p(kCode);
  p << kCpsid << kWfi << kNop;
  handler(irq(0), 0);
  start(p);
  enable_irqs(1);
  // PRIMASK does not stop an enabled pending interrupt from ending WFI; it only stops the entry,
  // so the NOP runs next.
  m.schedule_after_cycles(1000, [&] { m.set_irq_line(0, true); });
  steps(2);
  steps(1);  // sleeps until the line rises, then runs the NOP
  EXPECT_EQ(reg(vb::PC), kCode + 6);
  EXPECT_EQ(exception(), 0u);
  EXPECT_GE(m.cycles(), 1000u);
  EXPECT_LE(m.cycles(), 1001u + 1);
}

TEST_F(ExceptionTest, WfiSkipsTimeToTheNextEventAndTakesTheInterrupt) {
  Program p(kCode);
  unsigned top = p.label();
  p.bind(top);
  p << kWfi;
  p.b_to(top);
  handler(irq(0), 0);
  start(p);
  enable_irqs(1);
  m.schedule_after_cycles(5000, [&] { m.pend_exception(irq(0)); });
  auto stop = m.run_cycles(6000);
  EXPECT_EQ(stop.reason, vb::Stop::Limit);
  EXPECT_EQ(m.cycles(), 6000u) << "asleep again until the limit";
  // Exception entry is not counted as an instruction. The handler returns to the branch after WFI,
  // which leads back to sleep.
  EXPECT_EQ(m.instructions(), 4u) << "WFI, the handler's BX, B, WFI";
}

TEST_F(ExceptionTest, WfiWithNothingToWakeItStopsAtTheLimitOrSaysSo) {
  Program p(kCode);
  p << kWfi;
  start(p);
  auto stop = m.run_cycles(100'000);
  EXPECT_EQ(stop.reason, vb::Stop::Limit);
  EXPECT_EQ(m.cycles(), 100'000u);
  stop = m.run_until(UINT64_MAX);
  EXPECT_EQ(stop.reason, vb::Stop::Limit);
  // The reason is Limit in both cases, so the message is what tells an endless sleep from a
  // reached limit.
  EXPECT_NE(stop.message.find("nothing can wake it"), std::string::npos) << stop.message;
}

TEST_F(ExceptionTest, WfeConsumesTheEventLatch) {
  Program p(kCode);
  p << kSev << kWfe << kWfe << kNop;
  start(p);
  m.schedule_after_cycles(300, [&] { m.pend_exception(irq(8)); });  // disabled: no wake
  // SEVONPEND is set before the pend, since the event is raised when an interrupt becomes pending
  // with that bit on.
  m.schedule_after_cycles(500, [&] { poke(kScr, 0x10); m.pend_exception(irq(9)); });
  steps(2);
  EXPECT_EQ(reg(vb::PC), kCode + 4) << "latched event: no sleep";
  steps(1);
  // Sleeps through the pend at 300, wakes at 500 and runs the NOP.
  steps(1);
  EXPECT_EQ(reg(vb::PC), kCode + 8);
  EXPECT_GE(m.cycles(), 500u) << "woken by SEVONPEND on a disabled interrupt";
}

TEST_F(ExceptionTest, SleepOnExitReturnsToSleep) {
  Program p(kCode);
  p << kWfi << kNop;
  handler(irq(0), 0);
  start(p);
  enable_irqs(1);
  // Bit 1 is sleep on exit: a return to Thread mode goes back to sleep instead of resuming after
  // WFI.
  poke(kScr, 0x2);
  m.schedule_after_cycles(100, [&] { m.pend_exception(irq(0)); });
  m.schedule_after_cycles(200, [&] { m.pend_exception(irq(0)); });
  auto stop = m.run_cycles(1000);
  EXPECT_EQ(stop.reason, vb::Stop::Limit);
  EXPECT_EQ(m.instructions(), 3u) << "WFI and two handler returns; the NOP never runs";
}

}  // namespace
}  // namespace vbtest
