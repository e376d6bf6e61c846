// The flash as the core reads it: erased words read all ones, and reads are
// timed by the flash read path (wait states on a miss, the prefetch of the
// next line, the 4-line cache, literals through it with LITEN), or not at all
// with zero-wait timing and from SRAM.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;
using vb::FlashReadPath;

constexpr FlashReadPath kAllOn{2, true, true, true};
constexpr FlashReadPath kPrefetchOnly{2, true, false, true};
constexpr FlashReadPath kCacheOnly{2, false, true, true};
constexpr FlashReadPath kAllOff{2, false, false, false};
constexpr FlashReadPath kNoLiterals{2, true, true, false};

TEST_F(BoardTest, ErasedFlashReadsAllOnes) {
  EXPECT_EQ(word(0x1FFFC), 0xFFFFFFFFu) << "the debugger's view";
  Program p(kCode);
  p << ldr(1, 0, 0) << kNop;
  start(p);
  m.set_reg(0, 0x10000);
  steps(1);
  EXPECT_EQ(reg(1), 0xFFFFFFFFu) << "the core's load";
}

struct TimingCase {
  const char* name;
  FlashReadPath path;
  uint64_t cycles;  // base cycles plus the read path's
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class FlashTimingTest : public BoardTest, public ::testing::WithParamInterface<TimingCase> {
 protected:
  uint64_t cycles_of(Program& p, unsigned count) {
    start(p);
    m.set_flash_read_path(GetParam().path);
    uint64_t before = m.cycles();
    steps(count);
    return m.cycles() - before;
  }
};

// Sixteen NOPs fill four 64-bit lines: 16 cycles at zero wait states.
class StraightLineTest : public FlashTimingTest {};

TEST_P(StraightLineTest, SequentialLines) {
  Program p(kCode);
  for (int i = 0; i < 16; ++i) p << kNop;
  EXPECT_EQ(cycles_of(p, 16), GetParam().cycles);
}

INSTANTIATE_TEST_SUITE_P(Paths, StraightLineTest,
                         ::testing::Values(TimingCase{"ZeroWaitStates", {0, true, true, true}, 16},
                                           TimingCase{"PrefetchHidesAllButTheFirst", kAllOn, 16 + 2},
                                           TimingCase{"OneWaitState", {1, true, true, true}, 16 + 1},
                                           TimingCase{"EveryLineMissesWithoutPrefetch", kCacheOnly, 16 + 4 * 2},
                                           TimingCase{"NothingBuffered", kAllOff, 16 + 4 * 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A loop over two lines, five passes: 35 cycles at zero wait states
// (MOVS 1; four passes of SUBS, four NOPs and a taken BNE, 7 each; the last
// with BNE not taken, 6).
class LoopTest : public FlashTimingTest {};

TEST_P(LoopTest, BranchBackToACachedLine) {
  Program p(kCode);
  p << movs(0, 5);
  unsigned loop = p.label();
  p.bind(loop);
  p << subs_i8(0, 1) << kNop << kNop << kNop << kNop;
  p.b_to(NE, loop);
  EXPECT_EQ(cycles_of(p, 1 + 5 * 6), GetParam().cycles);
  EXPECT_EQ(reg(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LoopTest,
    ::testing::Values(TimingCase{"CacheKeepsBothLines", kAllOn, 35 + 2},
                      TimingCase{"CacheFillsOnce", kCacheOnly, 35 + 2 + 2},
                      TimingCase{"PrefetchMissesEachBranchBack", kPrefetchOnly, 35 + 2 + 4 * 2},
                      TimingCase{"NothingBufferedMissesBothLinesEachPass", kAllOff, 35 + 5 * 2 * 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Four literal loads of one word two lines away: 8 cycles at zero wait states.
class LiteralTest : public FlashTimingTest {};

TEST_P(LiteralTest, LiteralsCachedWithLiten) {
  Program p(kCode);
  p << ldr_lit(1, 0x7C) << ldr_lit(2, 0x7C) << ldr_lit(3, 0x78) << ldr_lit(4, 0x78);
  for (int i = 0; i < 0x3C; ++i) p << kNop;
  p.word(0x12345678);  // at kCode + 0x80
  EXPECT_EQ(cycles_of(p, 4), GetParam().cycles);
  EXPECT_EQ(reg(4), 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(Paths, LiteralTest,
                         ::testing::Values(TimingCase{"CachedAfterTheFirst", kAllOn, 8 + 2 + 2},
                                           TimingCase{"EveryLiteralMissesWithoutLiten", kNoLiterals, 8 + 2 + 4 * 2},
                                           TimingCase{"LitenNeedsCacheOrPrefetch", {2, false, false, true}, 8 + 2 + 4 * 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, ZeroWaitTimingIgnoresTheReadPath) {
  Program p(kCode);
  for (int i = 0; i < 16; ++i) p << kNop;
  start(p);
  m.set_flash_read_path(kAllOff);
  m.set_flash_timing(vb::FlashTiming::ZeroWait);
  uint64_t before = m.cycles();
  steps(16);
  EXPECT_EQ(m.cycles() - before, 16u);
  m.set_flash_timing(vb::FlashTiming::Chip);
  m.set_reg(vb::PC, kCode);
  before = m.cycles();
  steps(16);
  EXPECT_EQ(m.cycles() - before, 16u + 4 * 2);
}

TEST_F(BoardTest, CodeInSramHasNoWaitStates) {
  Program p(kData);
  for (int i = 0; i < 16; ++i) p << kNop;
  load(p);
  m.set_flash_read_path(kAllOff);
  m.set_reg(vb::PC, kData);
  uint64_t before = m.cycles();
  steps(16);
  EXPECT_EQ(m.cycles() - before, 16u);
}

}  // namespace
}  // namespace vbtest
