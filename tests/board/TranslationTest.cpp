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

TEST_P(TranslationStreams, AgreeWithTheInterpreterAfterEverySlice) {
  const StreamCase& c = GetParam();
  for (bool host_code : host_code_choices())
  for (uint32_t seed = 1; seed <= kStreams; ++seed) {
    SCOPED_TRACE(host_code ? "host code" : "threaded");
    auto code = StreamGenerator(seed, c.system).generate(kInstructionsPerStream);
    vb::Machine jit, interp;
    interp.set_translation(false);
    jit.set_translation(true);
    jit.set_host_code(host_code);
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
// pass, and a store into the very next instruction: each runs as it is when reached.
TEST_F(TranslationCodeChanges, StoresIntoSramCodeTakeEffect) {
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
  ASSERT_EQ(run_in_lock_step(m, interp, 7, 9, 200, [] { return false; }), "");
  EXPECT_EQ(m.reg(1), 1u + 5u + 5u) << "the second and third passes run the patched MOVS";
  EXPECT_EQ(m.reg(0), 5u) << "the store into the next instruction takes effect before it runs";
  EXPECT_EQ(m.reg(15), p.address(spin));
}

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
    interp.set_translation(false);
    jit.set_translation(true);
    jit.set_host_code(host_code);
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
