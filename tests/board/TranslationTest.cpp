// Translated blocks against the interpreter, in lock step: two machines, one of
// them on the interpreter alone, run the same code in the same slices of cycles
// (random lengths, so that slices end inside blocks and at their boundaries);
// after every slice registers, flags, cycles, retired instructions and SRAM must
// be the same. Random instruction streams run from flash and from SRAM under
// several flash read paths, with interrupts pended at exact instruction counts;
// every target test program runs on two boards; code in SRAM that rewrites
// itself and flash rewritten by the debugger must run as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "Board.h"
#include "BoardFixture.h"
#include "StreamGenerator.h"
#include "Thumb.h"
#include "core/Machine.h"
#include "core/Translation.h"

namespace vbtest {
namespace {

constexpr unsigned kStateRegs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                   vb::XPSR, vb::MSP, vb::PSP, vb::PRIMASK, vb::CONTROL};

// Where two machines differ (empty if nowhere): every register, cycles,
// retired instructions, the flash read path's buffers and SRAM.
std::string differences(vb::Machine& jit, vb::Machine& interp) {
  std::ostringstream out;
  out << std::hex;
  for (unsigned n : kStateRegs)
    if (jit.reg(n) != interp.reg(n))
      out << " reg " << std::dec << n << std::hex << ": 0x" << jit.reg(n) << " interpreter 0x" << interp.reg(n);
  if (jit.cycles() != interp.cycles())
    out << std::dec << " cycles: " << jit.cycles() << " interpreter " << interp.cycles();
  if (jit.instructions() != interp.instructions())
    out << std::dec << " instructions: " << jit.instructions() << " interpreter " << interp.instructions();
  if (const auto a = jit.flash_buffers(), b = interp.flash_buffers(); !(a == b))
    out << " flash buffers (cache, prefetched, fetched): 0x" << a.cache << " 0x" << a.prefetched << " 0x" << a.fetched
        << " interpreter 0x" << b.cache << " 0x" << b.prefetched << " 0x" << b.fetched;
  static std::vector<uint8_t> a(vb::kSramSize), b(vb::kSramSize);
  jit.debug_read(vb::kSramBase, a.data(), a.size());
  interp.debug_read(vb::kSramBase, b.data(), b.size());
  auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin());
  if (ia != a.end()) out << " SRAM at offset 0x" << (ia - a.begin());
  return out.str();
}

// Runs both in the same random slices until `done` holds for the translated
// one or `max_cycles` pass; the first difference, or "" if none.
std::string run_in_lock_step(vb::Machine& jit, vb::Machine& interp, uint32_t seed, unsigned max_slice,
                             uint64_t max_cycles, const std::function<bool()>& done) {
  std::mt19937 rng(seed);
  while (!done() && jit.cycles() < max_cycles) {
    const uint64_t slice = 1 + rng() % max_slice;
    const vb::StopInfo a = jit.run_cycles(slice), b = interp.run_cycles(slice);
    if (a.reason != b.reason || a.message != b.message)
      return "stops differ: \"" + a.message + "\" interpreter \"" + b.message + "\"";
    if (std::string diff = differences(jit, interp); !diff.empty()) return "after a slice of " + std::to_string(slice) + ":" + diff;
    if (a.reason != vb::Stop::Limit) break;
  }
  return "";
}

// --- Random streams ---

constexpr uint32_t kFlashOrigin = 0x1000;
constexpr uint32_t kSramOrigin = vb::kSramBase + 0x100;
constexpr uint32_t kScratch = vb::kSramBase + 0x2000;  // r7 of the streams
constexpr uint32_t kStack = vb::kSramBase + 0x6000;
constexpr uint32_t kPendSvHandler = 0x800;
constexpr unsigned kStreams = 150, kInstructionsPerStream = 120;

struct StreamCase {
  const char* name;
  uint32_t origin;
  vb::FlashReadPath path;
  bool system = false;  // streams that also use SysTick and ICSR, with SysTick interrupting
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Same image, registers and flash read path on both; PendSV returns at once.
void prepare(vb::Machine& m, const StreamCase& c, uint32_t seed, const std::vector<uint16_t>& code) {
  std::mt19937 rng(seed ^ 0x5BD1E995u);
  std::vector<uint32_t> image(code.size() / 2 + 2 + 256), sram(vb::kSramSize / 4);
  for (auto& w : sram) w = rng();
  for (auto& w : image) w = rng();
  std::memcpy(image.data(), code.data(), code.size() * 2);
  const uint16_t spin = 0xE7FE;  // B . where the stream ends
  std::memcpy(reinterpret_cast<uint8_t*>(image.data()) + code.size() * 2, &spin, 2);
  ASSERT_TRUE(m.load(vb::kSramBase, sram.data(), vb::kSramSize));
  ASSERT_TRUE(m.load(c.origin, image.data(), image.size() * 4));
  const uint32_t pendsv_vector = kPendSvHandler | 1, bx_lr = thumb::bx(14);
  ASSERT_TRUE(m.load(4 * 14, &pendsv_vector, 4));
  ASSERT_TRUE(m.load(4 * 15, &pendsv_vector, 4));  // SysTick's handler returns at once too
  ASSERT_TRUE(m.load(kPendSvHandler, &bx_lr, 2));
  m.set_flash_read_path(c.path);
  if (c.system) {  // SysTick from the core clock, interrupting every 200 to 455 cycles
    const uint32_t reload = 200 + rng() % 256, control = 7;
    ASSERT_TRUE(m.debug_write(0xE000E014, &reload, 4));
    ASSERT_TRUE(m.debug_write(0xE000E010, &control, 4));
  }
  for (unsigned i = 0; i < 16; ++i) m.set_reg(i, rng());
  m.set_reg(7, kScratch);
  m.set_reg(13, kStack);
  m.set_reg(15, c.origin);
  m.set_reg(vb::XPSR, (rng() & 0xF0000000u) | 1u << 24);
}

class TranslationStreams : public ::testing::TestWithParam<StreamCase> {};

// The ways of running translated blocks this host has: host code where there
// is a code generator, and the threaded run everywhere.
std::vector<bool> host_code_choices() {
  vb::Machine probe;
  probe.set_host_code(true);
  return probe.host_code() ? std::vector<bool>{true, false} : std::vector<bool>{false};
}

// `jit` on translated blocks (host code or threaded), `interp` on the interpreter alone.
void run_translated(vb::Machine& jit, vb::Machine& interp, bool host_code) {
  interp.set_translation(false);
  jit.set_translation(true);
  jit.set_host_code(host_code);
}

TEST_P(TranslationStreams, AgreeWithTheInterpreterAfterEverySlice) {
  const StreamCase& c = GetParam();
  for (bool host_code : host_code_choices())
  for (uint32_t seed = 1; seed <= kStreams; ++seed) {
    SCOPED_TRACE(host_code ? "host code" : "threaded");
    auto code = StreamGenerator(seed, c.system).generate(kInstructionsPerStream);
    vb::Machine jit, interp;
    run_translated(jit, interp, host_code);
    prepare(jit, c, seed, code);
    prepare(interp, c, seed, code);
    // PendSV pended at two instruction counts inside the stream; each event logs when it ran.
    std::vector<std::pair<uint64_t, uint32_t>> log_jit, log_interp;
    for (uint64_t at : {uint64_t(3 + seed % 17), uint64_t(40 + seed % 31)}) {
      jit.schedule_at_instruction(at, [&] { log_jit.push_back({jit.cycles(), jit.reg(15)}); jit.pend_exception(14); });
      interp.schedule_at_instruction(at, [&] {
        log_interp.push_back({interp.cycles(), interp.reg(15)});
        interp.pend_exception(14);
      });
    }
    const uint32_t end = c.origin + 2 * uint32_t(code.size());
    // Short slices end inside blocks; long ones let long blocks run whole.
    std::string failure = run_in_lock_step(jit, interp, seed, seed % 2 ? 24 : 400, 20'000,
                                           [&] { return jit.reg(15) == end && log_jit.size() == 2; });
    ASSERT_EQ(failure, "") << "stream seed " << seed;
    ASSERT_EQ(jit.reg(15), end) << "stream seed " << seed << " did not reach its end";
    ASSERT_EQ(log_jit.size(), 2u) << "stream seed " << seed;
    ASSERT_EQ(log_jit, log_interp) << "stream seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ReadPaths, TranslationStreams,
    ::testing::Values(StreamCase{"FlashZeroWait", kFlashOrigin, {0, true, true, true}},
                      StreamCase{"FlashTwoWaitAllBuffers", kFlashOrigin, {2, true, true, true}},
                      StreamCase{"FlashOneWaitPrefetchOnly", kFlashOrigin, {1, true, false, false}},
                      StreamCase{"FlashTwoWaitNoBuffers", kFlashOrigin, {2, false, false, false}},
                      StreamCase{"SramTwoWaitFlash", kSramOrigin, {2, true, true, true}},
                      StreamCase{"SystemAccessesFlashTwoWait", kFlashOrigin, {2, true, true, true}, true},
                      StreamCase{"SystemAccessesSram", kSramOrigin, {0, true, true, true}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Conditions ---

// Every condition right after each kind of flag-setting instruction (host
// code may branch on the host's own flags there) and after a NOP between
// them (it reads the core's), on operands at the edges: equal, carry out,
// signed overflow, with carry in clear and set.
TEST(TranslationConditions, EveryConditionAfterEachFlagSetterAgreesWithTheInterpreter) {
  using namespace thumb;
  constexpr uint32_t kAt = 0x1000;
  const std::pair<uint32_t, uint32_t> kOperands[] = {
      {0, 0}, {1, 1}, {5, 3}, {3, 5}, {0x80000000u, 1}, {0x7FFFFFFFu, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 1}, {0, 1}, {0x80000000u, 0x80000000u}, {0x40000000u, 0x40000000u}};
  const std::pair<const char*, uint16_t> kSetters[] = {
      {"CMP", dp(CMP, 1, 2)}, {"SUBS", subs(1, 1, 2)}, {"ADDS", adds(1, 1, 2)}, {"CMN", dp(CMN, 1, 2)},
      {"ANDS", dp(AND, 1, 2)}, {"TST", dp(TST, 1, 2)}, {"LSLS #1", lsls(1, 1, 1)},
      {"LSRS #31", lsrs(1, 1, 31)}, {"MOVS", lsls(1, 2, 0)}, {"MULS", dp(MUL, 1, 2)},
      {"ADCS", dp(ADC, 1, 2)}, {"SBCS", dp(SBC, 1, 2)}, {"RSBS", dp(RSB, 1, 2)}, {"CMP #0", cmp_i(1, 0)}};
  for (const auto& [name, setter] : kSetters)
    for (bool nop_between : {false, true})
      for (unsigned cond = EQ; cond <= LE; ++cond) {
        Program p(kAt);
        unsigned taken = p.label(), end = p.label();
        p << setter;
        if (nop_between) p << kNop;
        p.b_to(Cond(cond), taken);
        p << movs(0, 1);
        p.b_to(end);
        p.bind(taken);
        p << movs(0, 2);
        p.bind(end);
        p << b(0);
        const auto& code = p.finish();
        vb::Machine jit, interp;
        interp.set_translation(false);
        for (vb::Machine* m : {&jit, &interp}) ASSERT_TRUE(m->load(kAt, code.data(), code.size() * 2));
        for (unsigned i = 0; i < 2 * std::size(kOperands); ++i) {
          for (vb::Machine* m : {&jit, &interp}) {
            m->set_reg(0, 0);
            m->set_reg(1, kOperands[i / 2].first);
            m->set_reg(2, kOperands[i / 2].second);
            m->set_reg(15, kAt);
            m->set_reg(vb::XPSR, (i & 1) << 29 | 1u << 24);
            m->run_cycles(400);  // enough for the whole block, which runs on into the final B .
          }
          SCOPED_TRACE(std::string(name) + (nop_between ? ", NOP, B" : ", B") + std::to_string(cond) + " operands " +
                       std::to_string(i / 2) + " carry " + std::to_string(i & 1));
          ASSERT_NE(interp.reg(0), 0u) << "the branch was reached";
          ASSERT_EQ(differences(jit, interp), "");
        }
      }
}

// LDM from SRAM and from flash with the base register in the list (it takes
// the loaded value, no writeback) and out of it (written back), and STM.
TEST(TranslationMultiple, LoadsAndStoresOfSeveralWordsAgreeWithTheInterpreter) {
  using namespace thumb;
  constexpr uint32_t kAt = 0x1000, kTable = 0x1100, kSramTable = vb::kSramBase + 0x100;
  const std::pair<const char*, uint16_t> kCases[] = {
      {"LDM base in list", ldm(1, 0b0111)}, {"LDM base not in list", ldm(1, 0b1101)},
      {"LDM base alone", ldm(1, 0b0010)}, {"STM", stm(1, 0b1101)}, {"STM base first", stm(1, 0b0011)}};
  const uint32_t table[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  for (const auto& [name, insn] : kCases)
    for (uint32_t base : {kTable, kSramTable}) {
      if (base == kTable && (insn & 0xF800) == 0xC000) continue;  // no stores to flash
      const uint16_t code[] = {insn, b(0)};
      vb::Machine jit, interp;
      interp.set_translation(false);
      for (vb::Machine* m : {&jit, &interp}) {
        ASSERT_TRUE(m->load(kAt, code, sizeof code));
        ASSERT_TRUE(m->load(base, table, sizeof table));
        for (unsigned r = 0; r < 4; ++r) m->set_reg(r, 0xA0 + r);
        m->set_reg(1, base);
        m->set_reg(15, kAt);
        m->set_reg(vb::XPSR, 1u << 24);
        m->run_cycles(400);
      }
      SCOPED_TRACE(std::string(name) + (base == kTable ? " in flash" : " in SRAM"));
      ASSERT_EQ(differences(jit, interp), "");
    }
}

// --- Code that changes under the translator ---

class TranslationCodeChanges : public BoardTest {};

// A loop in SRAM that patches an instruction of its own block on its first
// pass, and a store into the very next instruction: each runs as it is when
// reached, in slices short enough to leave blocks to the interpreter and long
// enough for whole blocks of host code.
class TranslationSramCodeStores : public BoardTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(TranslationSramCodeStores, TakeEffect) {
  using namespace thumb;
  constexpr uint32_t kAt = vb::kSramBase + 0x400;
  constexpr uint16_t kMovsR0Five = 0x2005;
  Program p(kAt);
  unsigned loop = p.label(), next = p.label(), spin = p.label();
  p << movs(1, 0) << movs(2, 3);
  p.bind(loop);  // r3 points here
  p << movs(0, 1) << kNop << adds(1, 1, 0) << strh(4, 3, 0) << subs_i8(2, 1);
  p.b_to(NE, loop);
  p << strh(4, 5, 0);
  p.bind(next);  // r5 points here
  p << movs(0, 1) << kNop;
  p.bind(spin);
  p << b(0);
  const auto& code = p.finish();

  vb::Machine interp;
  interp.set_translation(false);
  for (vb::Machine* machine : {&m, &interp}) {
    ASSERT_TRUE(machine->load(kAt, code.data(), code.size() * 2));
    machine->set_reg(3, p.address(loop));
    machine->set_reg(4, kMovsR0Five);
    machine->set_reg(5, p.address(next));
    machine->set_reg(13, kStackTop);
    machine->set_reg(15, kAt);
    machine->set_reg(vb::XPSR, 1u << 24);
  }
  ASSERT_EQ(run_in_lock_step(m, interp, 7, GetParam(), 200, [] { return false; }), "");
  EXPECT_EQ(m.reg(1), 1u + 5u + 5u) << "the second and third passes run the patched MOVS";
  EXPECT_EQ(m.reg(0), 5u) << "the store into the next instruction takes effect before it runs";
  EXPECT_EQ(m.reg(15), p.address(spin));
}

INSTANTIATE_TEST_SUITE_P(Slices, TranslationSramCodeStores, ::testing::Values(9u, 400u));

// Flash rewritten by the debugger between runs: the new code runs.
TEST_F(TranslationCodeChanges, DebuggerWritesToFlashTakeEffect) {
  using namespace thumb;
  Program p(kCode);
  unsigned loop = p.label();
  p.bind(loop);
  p << adds_i8(0, 1);
  p.b_to(loop);
  start(p);
  m.set_reg(0, 0);
  m.run_cycles(300);
  EXPECT_EQ(m.reg(0), 100u);
  const uint16_t add_two = adds_i8(0, 2);
  poke(kCode, (word(kCode) & 0xFFFF0000u) | add_two);
  m.run_cycles(300);
  EXPECT_EQ(m.reg(0), 300u);
}

// --- Polling loops, counted rather than run ---

// A status register whose bit 0 sets at a given cycle: either in an event,
// saying it is steady between events, or read from the clock, saying it is not.
class StatusRegister : public vb::Peripheral {
 public:
  StatusRegister(vb::Machine& machine, bool steady, uint64_t ready_at_cycle)
      : machine_(machine), steady_(steady), ready_at_(ready_at_cycle) {
    if (steady_) machine_.schedule_after_cycles(ready_at_, [this] { ready_ = true; });
  }
  uint32_t read(uint32_t, unsigned) override { return steady_ ? ready_ : machine_.cycles() >= ready_at_; }
  void write(uint32_t, uint32_t, unsigned) override {}
  uint32_t peek(uint32_t offset, unsigned size) override { return read(offset, size); }
  bool steady(uint32_t) override { return steady_; }

 private:
  vb::Machine& machine_;
  bool steady_;
  uint64_t ready_at_;
  bool ready_ = false;
};

struct PollCase {
  const char* name;
  bool steady;
  unsigned wait_states;
};

// Thread code polls the status register, then an SRAM counter that SysTick's
// handler counts up, then spins; an instruction event pends PendSV (whose
// handler counts too) in the middle of the first loop, so that its frame on
// the stack records where it landed.
TEST(TranslationSteadyLoops, PollingLoopsAgreeWithTheInterpreter) {
  using namespace thumb;
  constexpr uint32_t kStatus = 0x40100000u, kCounter = kData, kCtrl = 0xE000E010, kLoad = 0xE000E014;
  constexpr uint32_t kTickHandler = kHandlers, kPendSvHandler = kHandlers + 0x40;
  Program thread(kCode);
  unsigned status_loop = thread.label(), counter_loop = thread.label(), spin = thread.label();
  thread.bind(status_loop);
  thread << ldr(3, 2, 0) << dp(TST, 3, 1);
  thread.b_to(EQ, status_loop);
  thread.bind(counter_loop);
  thread << ldr(4, 5, 0) << cmp_i(4, 3);
  thread.b_to(CC, counter_loop);
  thread.bind(spin);
  thread.b_to(spin);
  Program tick(kTickHandler), pendsv(kPendSvHandler);
  tick << ldr(6, 5, 0) << adds_i8(6, 1) << str(6, 5, 0) << bx(14);
  pendsv << ldr(6, 5, 4) << adds_i8(6, 1) << str(6, 5, 4) << bx(14);

  const PollCase cases[] = {{"steady register", true, 0}, {"steady register, flash wait states", true, 2},
                            {"register that follows the clock", false, 2}};
  for (const PollCase& c : cases)
  for (bool host_code : host_code_choices()) {
    SCOPED_TRACE(std::string(c.name) + (host_code ? " (host code)" : " (threaded)"));
    vb::Machine jit, interp;
    run_translated(jit, interp, host_code);
    std::vector<std::unique_ptr<StatusRegister>> registers;
    for (vb::Machine* machine : {&jit, &interp}) {
      auto put = [&](uint32_t address, uint32_t value) { ASSERT_TRUE(machine->load(address, &value, 4)); };
      auto place = [&](Program& code) {
        const auto& halfwords = code.finish();
        ASSERT_TRUE(machine->load(code.origin(), halfwords.data(), halfwords.size() * 2));
      };
      put(0, kStackTop);
      put(4, kCode | 1);
      put(4 * 14, kPendSvHandler | 1);
      put(4 * 15, kTickHandler | 1);
      place(thread);
      place(tick);
      place(pendsv);
      machine->reset();
      vb::FlashReadPath path;
      path.wait_states = c.wait_states;
      machine->set_flash_read_path(path);
      registers.push_back(std::make_unique<StatusRegister>(*machine, c.steady, 7'500));
      machine->map(kStatus, 0x1000, *registers.back());
      machine->set_reg(1, 1);
      machine->set_reg(2, kStatus);
      machine->set_reg(5, kCounter);
      for (auto [address, value] : {std::pair{kLoad, 2'999u}, std::pair{kCtrl, 7u}})
        ASSERT_TRUE(machine->debug_write(address, &value, 4));
      machine->schedule_at_instruction(1'001, [machine] { machine->pend_exception(14); });
    }
    ASSERT_EQ(run_in_lock_step(jit, interp, 17, 400, 30'000, [] { return false; }), "");
    EXPECT_EQ(jit.reg(15), thread.address(spin)) << "both loops ended";
    if (host_code && c.steady) EXPECT_GT(jit.steady_rounds_skipped(), 100u) << "rounds were counted";
  }
}

// --- Versions of flash blocks ---

// A flash program that brings the translator, round after round (each block
// is entered far more often than kHotEntries), to what versions of flash
// blocks decide at translation: a loop whose lines stay cached and one that
// thrashes the cache, a subroutine entered with more cache states than a
// block has versions, table reads at computed addresses that stay in lines
// the buffers hold or bring new ones in, SCS reads with SysTick interrupting,
// SRAM loads and stores, and side exits from the middle of blocks. r6 sums
// what it reads from its tables and adds up, and it ends at `done`.
struct FlashVersionsProgram {
  static constexpr uint32_t kOrigin = 0x1000, kTickHandler = 0x800;
  static constexpr uint32_t kBuffer = vb::kSramBase + 0x2000, kTicks = kBuffer + 0x40;
  static constexpr uint32_t kLongConstant = 0x01234567;
  static constexpr unsigned kRounds = 200, kCallSites = 6, kWalkStride = 3;

  std::vector<uint16_t> main_code, tick_code;
  uint32_t done = 0;
  std::array<uint8_t, 64> table{};  // 8 lines
  std::array<uint32_t, 8> words{};

  FlashVersionsProgram() {
    using namespace thumb;
    for (unsigned i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 37 + 11);
    for (unsigned i = 0; i < words.size(); ++i) words[i] = 0x9E3779B9u * (i + 1);
    Program p(kOrigin), handler(kTickHandler);
    const unsigned outer = p.label(), short_loop = p.label(), long_loop = p.label(), even = p.label(),
                   walk = p.label(), walk_done = p.label(), tick_loop = p.label(), sub = p.label(),
                   end = p.label(), buffer_at = p.label(), constant_at = p.label(), table_at = p.label(),
                   words_at = p.label(), current_value_at = p.label();
    // r7: the SRAM buffer; r6: the sum; r5: rounds to go; r4: where the table walks start (0-7).
    p.ldr_to(7, buffer_at);
    p << movs(6, 0) << movs(5, kRounds) << movs(4, 0);
    p.bind(outer);

    // Two lines, cached from the first pass on; an SRAM word counts too.
    // A barrier (the interpreter's) ends the line before, so that the run
    // loop enters the loop's block with its line prefetched, and its branch
    // back with the line neither prefetched nor fetched.
    p << movs(0, 6);
    while (p.here() % 8 != 4) p << kNop;
    p << dsb();
    p.bind(short_loop);
    p << ldr(1, 7, 0) << adds(1, 1, 0) << str(1, 7, 0) << adds(6, 6, 0) << subs_i8(0, 1);
    p.b_to(NE, short_loop);

    // Eight lines, more than the cache holds, so every round misses. It
    // reads SysTick's current value first (between the first line's fetch
    // and the others'), has LDR literals, and on even rounds a side exit
    // from the middle.
    p << movs(0, 4);
    p.bind(long_loop);
    p.ldr_to(2, current_value_at);
    p << ldr(1, 2, 0) << str(1, 7, 16);
    p.ldr_to(2, constant_at);
    p << ldr(1, 7, 4) << adds(1, 1, 2) << str(1, 7, 4) << lsrs(3, 0, 1);
    p.b_to(CC, even);
    p << adds_i8(6, 3);
    p.bind(even);
    p << adds(6, 6, 0);
    for (unsigned i = 0; i < 4; ++i) p << str(3, 7, 12) << ldr(2, 7, 12) << dp(EOR, 2, 1) << adds(3, 3, 2);
    p << subs_i8(0, 1);
    p.b_to(NE, long_loop);

    // Bytes of the table at computed addresses, kWalkStride apart, from r4
    // on: several reads of each line, the first of which brings it in. The
    // walk goes round by a B, which the block follows, so blocks end and
    // begin in the middle of the walk, entered with its line in the buffers.
    p.ldr_to(3, table_at);
    p << adds_i3(2, 4, 0);
    p.bind(walk);
    p << ls_reg(LDRB_R, 1, 3, 2) << adds(6, 6, 1) << adds_i8(2, kWalkStride) << cmp_i(2, table.size());
    p.b_to(CS, walk_done);
    p.b_to(walk);
    p.bind(walk_done);

    // LDM of three words from the word table, from a start that moves each
    // round (so that they cross lines), then LDRH of the next one's high half.
    p.ldr_to(0, words_at);
    p << movs(1, 3) << dp(AND, 1, 4) << lsls(1, 1, 2) << adds(0, 0, 1) << ldm(0, 0b1110);
    p << adds(6, 6, 1) << adds(6, 6, 2) << adds(6, 6, 3) << ldrh(1, 0, 2) << adds(6, 6, 1);

    // SysTick's current value each round, a read only the bus makes, kept in SRAM.
    p.ldr_to(0, current_value_at);
    p << movs(2, 5);
    p.bind(tick_loop);
    p << ldr(1, 0, 0) << str(1, 7, 8) << adds_i8(6, 1) << subs_i8(2, 1);
    p.b_to(NE, tick_loop);

    // Call sites of the subroutine, each in lines of its own (some BLs
    // across two): its loop is entered with a cache state for each.
    for (unsigned k = 1; k <= kCallSites; ++k) {
      p << movs(0, 3) << movs(1, k);
      if (k % 2) p << kNop;
      p.bl_to(sub);
    }

    p << adds_i8(4, 1) << movs(0, 7) << dp(AND, 4, 0) << subs_i8(5, 1);
    p.b_to(EQ, end);
    p.b_to(outer);
    p.bind(end);
    done = p.here();
    p << b(0);

    // r6 += r1 + 2 r1 + 4 r1: a loop in one line that goes round on itself.
    while (p.here() % 8) p << kNop;
    p.bind(sub);
    p << adds(6, 6, 1) << lsls(1, 1, 1) << subs_i8(0, 1);
    p.b_to(NE, sub);
    p << bx(14);

    while (p.here() % 8) p << kNop;  // the tables in lines of their own, then the literals
    const uint32_t table_address = p.here();
    for (unsigned i = 0; i < table.size(); i += 2) p << u16(table[i] | table[i + 1] << 8);
    const uint32_t words_address = p.here();
    for (uint32_t w : words) p.word(w);
    for (auto [at, value] : {std::pair{buffer_at, kBuffer}, std::pair{constant_at, kLongConstant},
                             std::pair{table_at, table_address}, std::pair{words_at, words_address},
                             std::pair{current_value_at, 0xE000E018u}}) {
      p.bind(at);
      p.word(value);
    }
    main_code = p.finish();

    // SysTick's handler counts its interrupts in SRAM.
    const unsigned ticks_at = handler.label();
    handler.ldr_to(3, ticks_at);
    handler << ldr(2, 3, 0) << adds_i8(2, 1) << str(2, 3, 0) << bx(14);
    handler.align4();
    handler.bind(ticks_at);
    handler.word(kTicks);
    tick_code = handler.finish();
  }

  // r6 at the end, from the tables as the program reads them.
  uint32_t expected_sum() const {
    uint32_t sum = 0;
    for (unsigned round = 0, start = 0; round < kRounds; ++round, start = (start + 1) % 8) {
      sum += 6 + 5 + 4 + 3 + 2 + 1;
      sum += 4 + 3 + 2 + 1 + 3 * 2;  // the two odd rounds add 3
      for (unsigned i = start; i < table.size(); i += kWalkStride) sum += table[i];
      const unsigned first = start % 4;
      sum += words[first] + words[first + 1] + words[first + 2] + (words[first + 3] >> 16);
      sum += 5;
      for (unsigned k = 1; k <= kCallSites; ++k) sum += k + 2 * k + 4 * k;
    }
    return sum;
  }

  // The program at kOrigin with SRAM's buffer cleared, under `path`, SysTick
  // interrupting every 613 cycles.
  void load(vb::Machine& m, const vb::FlashReadPath& path) const {
    ASSERT_TRUE(m.load(kOrigin, main_code.data(), main_code.size() * 2));
    ASSERT_TRUE(m.load(kTickHandler, tick_code.data(), tick_code.size() * 2));
    const uint32_t vector = kTickHandler | 1;
    ASSERT_TRUE(m.load(4 * 15, &vector, 4));
    const std::vector<uint8_t> zeros(0x100);
    ASSERT_TRUE(m.load(kBuffer, zeros.data(), zeros.size()));
    m.set_flash_read_path(path);
    for (auto [address, value] : {std::pair{0xE000E014u, 612u}, std::pair{0xE000E010u, 7u}})
      ASSERT_TRUE(m.debug_write(address, &value, 4));
    m.set_reg(13, vb::kSramBase + vb::kSramSize);
    m.set_reg(15, kOrigin);
    m.set_reg(vb::XPSR, 1u << 24);
  }
  static uint32_t ticks(vb::Machine& m) {
    uint32_t n = 0;
    m.debug_read(kTicks, &n, 4);
    return n;
  }
};

struct ReadPathCase {
  const char* name;
  vb::FlashReadPath path;
};

// Translated blocks against the interpreter on the program under each read
// path, in short slices (ending inside blocks) and long ones; host code
// must have made versions, while the sum says that every part of the
// program ran as written.
TEST(TranslationFlashVersions, AProgramThatMeetsEveryKindOfVersionAgreesWithTheInterpreter) {
  const ReadPathCase cases[] = {{"2 wait states, all buffers", {2, true, true, true}},
                                {"2 wait states, prefetch only", {2, true, false, true}},
                                {"1 wait state, cache only", {1, false, true, true}},
                                {"2 wait states, literals outside the buffers", {2, true, true, false}},
                                {"2 wait states, no buffers", {2, false, false, false}}};
  const FlashVersionsProgram program;
  for (const ReadPathCase& c : cases)
  for (bool host_code : host_code_choices())
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(std::string(c.name) + (host_code ? " (host code)" : " (threaded)") + ", seed " + std::to_string(seed));
    vb::Machine jit, interp;
    run_translated(jit, interp, host_code);
    ASSERT_NO_FATAL_FAILURE(program.load(jit, c.path));
    ASSERT_NO_FATAL_FAILURE(program.load(interp, c.path));
    ASSERT_EQ(run_in_lock_step(jit, interp, seed, seed == 1 ? 29 : 900, 3'000'000,
                               [&] { return jit.reg(15) == program.done; }),
              "");
    ASSERT_EQ(jit.reg(15), program.done) << "the program ran to its end";
    EXPECT_EQ(jit.reg(6), program.expected_sum());
    EXPECT_GT(FlashVersionsProgram::ticks(jit), 50u) << "SysTick interrupted it all along";
    if (host_code) EXPECT_GE(jit.flash_versions_made(), 10u) << "versions of the program's loops and call sites";
  }
}

// The program with regions of host code small enough that the flash region
// fills up again and again (at the least size code_region_bytes() accepts it
// would fill up before any block is entered kHotEntries times): each time it
// is emptied with its translations and links, versions and all, while the
// run stays exact. A fill counts here if versions were made in the region
// by a slice's end before it was emptied.
TEST(TranslationFlashVersions, TheProgramStaysExactWhileItsHostCodeRegionFillsUp) {
  ASSERT_EQ(setenv("VBOARD_JIT_REGION_KB", "128", 1), 0);
  vb::Machine jit;
  unsetenv("VBOARD_JIT_REGION_KB");
  vb::Machine interp;
  interp.set_translation(false);
  jit.set_translation(true);
  jit.set_host_code(true);
  if (!jit.host_code()) GTEST_SKIP() << "no host code on this host";
  const FlashVersionsProgram program;
  const vb::FlashReadPath path{2, true, true, true};
  ASSERT_NO_FATAL_FAILURE(program.load(jit, path));
  ASSERT_NO_FATAL_FAILURE(program.load(interp, path));
  uint64_t emptied = 0, versions_when_emptied = 0, versions_last_slice = 0;
  unsigned fills_with_versions = 0;
  ASSERT_EQ(run_in_lock_step(jit, interp, 3, 900, 3'000'000,
                             [&] {
                               if (jit.host_code_regions_emptied() != emptied) {
                                 if (versions_last_slice > versions_when_emptied) ++fills_with_versions;
                                 emptied = jit.host_code_regions_emptied();
                                 versions_when_emptied = jit.flash_versions_made();
                               }
                               versions_last_slice = jit.flash_versions_made();
                               return jit.reg(15) == program.done;
                             }),
            "");
  ASSERT_EQ(jit.reg(15), program.done);
  EXPECT_EQ(jit.reg(6), program.expected_sum());
  EXPECT_GE(fills_with_versions, 2u) << "the region filled up with versions in it, more than once";
}

// A flash subroutine called from SRAM, each time after four data reads of
// one of `groups` groups of four table lines, in turn: each group leaves the
// cache holding its own lines only (none of them held before), and nothing
// else of the read path differs between calls, so the subroutine's block is
// entered in `groups` states, and only from SRAM's host code or the run
// loop. The call is a block of its own (NOP, BLX), entered by the loop's
// branch, which goes straight on into the subroutine's code. r4 sums the
// last byte read before each call; the caller ends at `spin`.
struct StatesFromSram {
  static constexpr uint32_t kCaller = vb::kSramBase + 0x400, kSubroutine = 0x1000, kTable = 0x1800;
  static constexpr unsigned kGroupBytes = 32, kMaxGroups = 6;
  std::vector<uint16_t> caller_code, subroutine_code;
  std::array<uint8_t, kMaxGroups * kGroupBytes> table{};
  uint32_t start = 0, spin = 0;

  StatesFromSram() {
    using namespace thumb;
    Program caller(kCaller), subroutine(kSubroutine);
    const unsigned call = caller.label(), next = caller.label();
    caller.bind(call);
    caller << kNop << blx(6);
    start = caller.here();
    caller << adds(0, 3, 2) << ldrb(1, 0, 0) << ldrb(1, 0, 8) << ldrb(1, 0, 16) << ldrb(1, 0, 24);
    caller << adds_i8(2, kGroupBytes) << dp(CMP, 2, 7);
    caller.b_to(CC, next);
    caller << movs(2, 0);
    caller.bind(next);
    caller << subs_i8(5, 1);
    caller.b_to(NE, call);
    caller << dsb();  // the interpreter's: the loop's last block ends here, short
    spin = caller.here();
    caller << b(0);
    subroutine << adds(4, 4, 1) << bx(14);
    caller_code = caller.finish();
    subroutine_code = subroutine.finish();
    for (unsigned i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 13 + 5);
  }

  void load(vb::Machine& m, const vb::FlashReadPath& path, unsigned groups, unsigned calls) const {
    ASSERT_TRUE(m.load(kCaller, caller_code.data(), caller_code.size() * 2));
    ASSERT_TRUE(m.load(kSubroutine, subroutine_code.data(), subroutine_code.size() * 2));
    ASSERT_TRUE(m.load(kTable, table.data(), table.size()));
    m.set_flash_read_path(path);
    for (auto [r, value] : {std::pair{2u, 0u}, std::pair{3u, kTable}, std::pair{4u, 0u}, std::pair{5u, calls + 1},
                            std::pair{6u, kSubroutine | 1}, std::pair{7u, groups * kGroupBytes},
                            std::pair{13u, vb::kSramBase + vb::kSramSize}, std::pair{15u, start}})
      m.set_reg(r, value);
    m.set_reg(vb::XPSR, 1u << 24);
  }
  uint32_t expected_sum(unsigned groups, unsigned calls) const {
    uint32_t sum = 0;
    for (unsigned call = 0; call < calls; ++call) sum += table[call % groups * kGroupBytes + 24];
    return sum;
  }
};

struct VersionLimitCase {
  const char* name;
  vb::FlashReadPath path;
  unsigned groups;
};

// The subroutine gets a version for each state it is entered in, up to the
// limit, and its own code takes the states beyond, exactly.
TEST(TranslationFlashVersions, ABlockGetsAVersionForEachEntryStateUpToTheLimit) {
  constexpr unsigned kCalls = 1500;
  const StatesFromSram fixture;
  const VersionLimitCase cases[] = {{"3 states, all buffers", {2, true, true, true}, 3},
                                    {"6 states, all buffers", {2, true, true, true}, 6},
                                    {"6 states, cache only", {1, false, true, true}, 6}};
  for (const VersionLimitCase& c : cases)
  for (bool host_code : host_code_choices()) {
    SCOPED_TRACE(std::string(c.name) + (host_code ? " (host code)" : " (threaded)"));
    vb::Machine jit, interp;
    run_translated(jit, interp, host_code);
    ASSERT_NO_FATAL_FAILURE(fixture.load(jit, c.path, c.groups, kCalls));
    ASSERT_NO_FATAL_FAILURE(fixture.load(interp, c.path, c.groups, kCalls));
    ASSERT_EQ(run_in_lock_step(jit, interp, 5, 600, 1'000'000, [&] { return jit.reg(15) == fixture.spin; }), "");
    ASSERT_EQ(jit.reg(15), fixture.spin);
    EXPECT_EQ(jit.reg(4), fixture.expected_sum(c.groups, kCalls));
    if (host_code)
      EXPECT_EQ(jit.flash_versions_made(), std::min(c.groups, vb::TranslatedBlock::kMaxFlashVersions));
  }
}

// Wherever a run's limit falls, the subroutine, entered in one state far
// more than kHotEntries times, gets its version: a request that its code
// makes at the limit is not lost. With one wait state the call's block
// (whose worst case counts its SRAM line as a flash read) may end right at
// the limit and go on into the subroutine. Each cut is a new machine, run
// to the cut and then to the end.
TEST(TranslationFlashVersions, ARequestForAVersionAtTheLimitOfARunIsNotLost) {
  constexpr unsigned kCalls = 80;
  const StatesFromSram fixture;
  const vb::FlashReadPath path{1, true, true, true};
  // Where the caller ends, give or take a slice: the cuts go that far.
  vb::Machine probe;
  probe.set_translation(true);
  probe.set_host_code(true);
  if (!probe.host_code()) GTEST_SKIP() << "no host code on this host";
  ASSERT_NO_FATAL_FAILURE(fixture.load(probe, path, 1, kCalls));
  while (probe.reg(15) != fixture.spin && probe.cycles() < 1'000'000) probe.run_cycles(64);
  ASSERT_EQ(probe.reg(15), fixture.spin);
  ASSERT_EQ(probe.flash_versions_made(), 1u);
  for (uint64_t cut = 1; cut < probe.cycles(); ++cut) {
    vb::Machine m;
    m.set_translation(true);
    m.set_host_code(true);
    ASSERT_NO_FATAL_FAILURE(fixture.load(m, path, 1, kCalls));
    m.run_cycles(cut);
    m.run_cycles(1'000'000);
    ASSERT_EQ(m.reg(15), fixture.spin);
    ASSERT_EQ(m.reg(4), fixture.expected_sum(1, kCalls));
    ASSERT_EQ(m.flash_versions_made(), 1u) << "a run to cycle " << cut << " and on to the end";
  }
}

// --- Every target test program ---

#ifdef TARGET_TREE
std::vector<std::string> target_programs() {
  std::vector<std::string> elfs{std::string(TARGET_TREE) + "/firmware/firmware.elf"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(TARGET_TREE) + "/tests/target"))
    if (entry.path().extension() == ".elf") elfs.push_back(entry.path().string());
  std::sort(elfs.begin() + 1, elfs.end());
  return elfs;
}

// Two boards with the same program: `jit` on translated blocks (host code or
// threaded), `interp` on the interpreter alone.
void load_pair(vb::Board& jit, vb::Board& interp, const std::string& elf, bool host_code) {
  interp.machine().set_translation(false);
  jit.machine().set_translation(true);
  jit.machine().set_host_code(host_code);
  std::string error;
  ASSERT_TRUE(jit.load_elf(elf, &error)) << error;
  ASSERT_TRUE(interp.load_elf(elf, &error)) << error;
}

// Each program for 8 M cycles (a tenth of a second at 80 MHz) or to its exit,
// with every model of the board at work.
TEST(TranslationPrograms, EveryTargetProgramAgreesWithTheInterpreter) {
  const auto elfs = target_programs();
  ASSERT_TRUE(std::filesystem::exists(elfs.front())) << elfs.front();
  uint64_t rounds_skipped = 0, versions = 0;
  for (bool host_code : host_code_choices())
  for (const std::string& elf : elfs) {
    SCOPED_TRACE(elf + (host_code ? " (host code)" : " (threaded)"));
    vb::Board jit, interp;
    ASSERT_NO_FATAL_FAILURE(load_pair(jit, interp, elf, host_code));
    jit.type("help\r12 30 + =\r");
    interp.type("help\r12 30 + =\r");
    ASSERT_EQ(run_in_lock_step(jit.machine(), interp.machine(), 11, 20'000, 8'000'000, [] { return false; }), "");
    EXPECT_EQ(jit.output(), interp.output());
    EXPECT_EQ(jit.console_output(), interp.console_output());
    rounds_skipped += jit.machine().steady_rounds_skipped();
    versions += jit.machine().flash_versions_made();
  }
  if (host_code_choices().front()) {
    EXPECT_GT(rounds_skipped, 0u) << "some program polls a steady register or SRAM";
    EXPECT_GT(versions, 100u) << "flash blocks ran in versions for the read path's states";
  }
}

// A kernel test program with regions of host code so small that they fill
// up again and again: each is emptied with its memory's translations and
// links, while the run goes on exactly as the interpreter's.
TEST(TranslationPrograms, AKernelProgramRunsWhileHostCodeRegionsFillUp) {
  ASSERT_EQ(setenv("VBOARD_JIT_REGION_KB", "256", 1), 0);
  vb::Board jit, interp;
  unsetenv("VBOARD_JIT_REGION_KB");
  interp.machine().set_translation(false);
  jit.machine().set_translation(true);
  jit.machine().set_host_code(true);
  if (!jit.machine().host_code()) GTEST_SKIP() << "no host code on this host";
  std::string error;
  const std::string elf = std::string(TARGET_TREE) + "/tests/target/kernel/kernel_scheduling.elf";
  ASSERT_TRUE(jit.load_elf(elf, &error)) << error;
  ASSERT_TRUE(interp.load_elf(elf, &error)) << error;
  jit.type("help\r12 30 + =\r");
  interp.type("help\r12 30 + =\r");
  ASSERT_EQ(run_in_lock_step(jit.machine(), interp.machine(), 13, 20'000, 8'000'000, [] { return false; }), "");
  EXPECT_GT(jit.machine().host_code_regions_emptied(), 2u) << "the regions filled up";
}

// Breakpoints on a kernel program's handlers and calls, set and cleared
// between stops as a debugger does, to the program's exit: host code stops
// at each where the interpreter does, with the same state, and runs on from it.
TEST(TranslationPrograms, BreakpointsStopHostCodeWhereTheyStopTheInterpreter) {
  const std::string elf = std::string(TARGET_TREE) + "/tests/target/kernel/kernel_scheduling.elf";
  for (bool host_code : host_code_choices()) {
    SCOPED_TRACE(host_code ? "host code" : "threaded");
    vb::Board jit, interp;
    ASSERT_NO_FATAL_FAILURE(load_pair(jit, interp, elf, host_code));
    const uint32_t places[] = {jit.symbol_address("OS_Id"), jit.symbol_address("PendSV_Handler"),
                               jit.symbol_address("OS_Suspend"), jit.symbol_address("_ZN2kt5Trace3addEm")};
    for (uint32_t place : places) ASSERT_NE(place, 0u);
    // First without breakpoints, so that blocks run through the places.
    ASSERT_EQ(run_in_lock_step(jit.machine(), interp.machine(), 19, 5'000, 20'000, [] { return false; }), "");
    std::map<uint32_t, unsigned> hits;
    for (unsigned stop = 0; stop < 300; ++stop) {
      // Every tenth stop, one place is taken out (or put back) on both.
      const uint32_t toggled = places[stop / 10 % 4];
      const bool set = stop % 20 < 10;
      for (vb::Board* board : {&jit, &interp})
        for (uint32_t place : places) board->machine().set_breakpoint(place, place != toggled || set);
      const vb::StopInfo a = jit.machine().run_cycles(2'000'000), b = interp.machine().run_cycles(2'000'000);
      ASSERT_EQ(a.reason, b.reason) << "stop " << stop << ": " << a.message << " / " << b.message;
      ASSERT_EQ(differences(jit.machine(), interp.machine()), "") << "stop " << stop;
      if (a.reason == vb::Stop::Exit) break;
      ASSERT_EQ(a.reason, vb::Stop::Breakpoint) << a.message;
      ++hits[jit.machine().reg(vb::PC)];
    }
    for (uint32_t place : places) EXPECT_GT(hits[place], 2u) << "every place was reached, again and again";
  }
}
#endif

}  // namespace
}  // namespace vbtest
