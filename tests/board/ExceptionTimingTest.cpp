// When an interrupt is taken, to the cycle, on every way the core runs (the
// interpreter, the threaded run, host code; zero wait states and the chip's
// flash wait states): an LDM, STM, PUSH or POP in flight is abandoned and
// restarted, so the latency stays 15 cycles from any cycle of it; a higher
// priority pended during the stacking takes the vector (late arrival), one
// pended during the vector fetch and refill preempts the first handler at
// its start; one that arrives during an exception return waits for it.
//
// Thread code runs from flash; handlers and the vector table are in SRAM, so
// that an entry costs the same under every flash timing.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

constexpr uint32_t kVectors = 0x20200800u;  // VTOR: 256-byte aligned, in SRAM
constexpr uint32_t kSramCode = 0x20200C00u;  // handlers, 0x40 bytes each
constexpr uint32_t kIser = 0xE000E100, kIpr = 0xE000E400, kVtor = 0xE000ED08;
constexpr uint32_t kCounterBase = 0x40000000u;
constexpr unsigned kEntry = 15;

// One way of running the core.
struct Path {
  std::string name;
  bool translate, host_code, flash_waits;
};

std::vector<Path> every_path() {
  vb::Machine probe;
  probe.set_host_code(true);
  std::vector<Path> paths;
  for (bool waits : {false, true}) {
    const std::string timing = waits ? ", flash wait states" : ", zero wait";
    paths.push_back({"interpreter" + timing, false, false, waits});
    paths.push_back({"threaded" + timing, true, false, waits});
    if (probe.host_code()) paths.push_back({"host code" + timing, true, true, waits});
  }
  return paths;
}

// Each read returns the count of reads so far: a read made twice shows.
class ReadCounter : public vb::Peripheral {
 public:
  uint32_t read(uint32_t, unsigned) override { return ++reads; }
  void write(uint32_t, uint32_t, unsigned) override {}
  uint32_t peek(uint32_t, unsigned) override { return reads; }
  uint32_t reads = 0;
};

// A machine on one path with thread code at kCode and handlers in SRAM.
class Bench {
 public:
  explicit Bench(const Path& path) {
    const uint32_t vectors[2] = {kStackTop, kCode | 1};
    m.load(0, vectors, sizeof vectors);
    const uint16_t spin = 0xE7FE;
    m.load(kSramCode + 0x3F0, &spin, 2);
    for (unsigned n = 2; n < 48; ++n) set_vector(n, kSramCode + 0x3F0);
    m.set_translation(path.translate);
    m.set_host_code(path.host_code);
    m.map(kCounterBase, 0x1000, counter);
    flash_waits_ = path.flash_waits;
  }
  void thread(Program& p) {
    const auto& code = p.finish();
    m.load(p.origin(), code.data(), code.size() * 2);
  }
  // Handler `slot` for IRQ `irq` at `priority`: `body`, then BX LR.
  uint32_t handler(unsigned irq, unsigned slot, uint8_t priority, std::vector<uint16_t> body = {}) {
    const uint32_t at = kSramCode + 0x40 * slot;
    Program p(at);
    p << body << bx(14);
    const auto& code = p.finish();
    m.load(at, code.data(), code.size() * 2);
    set_vector(16 + irq, at);
    priorities_.push_back({irq, priority});
    return at;
  }
  void start() {
    m.reset();
    poke(kVtor, kVectors);
    uint32_t enabled = 0;
    for (auto [irq, priority] : priorities_) {
      enabled |= 1u << irq;
      poke(kIpr + 4 * (irq / 4), word(kIpr + 4 * (irq / 4)) | uint32_t(priority) << (8 * (irq % 4)));
    }
    poke(kIser, enabled);
    if (flash_waits_) m.set_flash_read_path({2, true, true, true});
    else m.set_flash_timing(vb::FlashTiming::ZeroWait);
  }
  void assert_irq_at(unsigned irq, uint64_t cycle) {
    m.schedule_after_cycles(cycle - m.cycles(), [this, irq] {
      m.set_irq_line(irq, true);
      m.set_irq_line(irq, false);
    });
  }
  // Runs until PC is at `address`, before it executes; the cycle count then.
  uint64_t run_to(uint32_t address) {
    m.set_breakpoint(address, true);
    const vb::StopInfo stop = m.run_cycles(100'000);
    m.set_breakpoint(address, false);
    EXPECT_EQ(stop.reason, vb::Stop::Breakpoint) << "never reached 0x" << std::hex << address;
    return m.cycles();
  }
  uint32_t stacked_pc() { return word(m.reg(vb::SP) + 24); }
  uint32_t word(uint32_t a) {
    uint32_t v = 0;
    m.debug_read(a, &v, 4);
    return v;
  }
  std::vector<uint32_t> words(uint32_t a, unsigned count) {
    std::vector<uint32_t> out(count);
    m.debug_read(a, out.data(), 4 * count);
    return out;
  }

  vb::Machine m;
  ReadCounter counter;

 private:
  void set_vector(unsigned n, uint32_t handler) {
    const uint32_t v = handler | 1;
    m.load(kVectors + 4 * n, &v, 4);
  }
  void poke(uint32_t a, uint32_t v) { m.debug_write(a, &v, 4); }
  bool flash_waits_ = false;
  std::vector<std::pair<unsigned, uint8_t>> priorities_;
};

// --- Load and store multiples in flight ---

constexpr uint32_t kTable = 0x800;                // words in flash for the loads
constexpr uint32_t kSramWords = 0x20201000u;      // where stores go and loads come from
constexpr unsigned kTransferAt = 4;               // halfwords of NOP before the transfer

struct TransferCase {
  const char* name;
  uint16_t instruction;
  uint32_t r0;            // the base or the address, in r0
  uint32_t written_from;  // the memory the transfer writes (0: none), checked word by word
  unsigned written_words;
  bool reads_counter = false;  // it loads r1 and r2 from the read counter
};

const TransferCase kTransfers[] = {
    {"PUSH {r0-r7, lr}", push(0xFF, true), 0, kStackTop - 36, 9},
    {"POP {r0-r7}", pop(0xFF), 0, 0, 0},
    {"POP {r4-r7, pc}", pop(0xF0, true), 0, 0, 0},
    {"STM r0!, {r1-r7}", stm(0, 0xFE), kSramWords, kSramWords, 7},
    {"LDM r0!, {r1-r7} from SRAM", ldm(0, 0xFE), kSramWords, 0, 0},
    {"LDM r0, {r0-r3}, the base loaded", ldm(0, 0x0F), kSramWords, 0, 0},
    {"LDM r0!, {r1-r7} from flash", ldm(0, 0xFE), kTable, 0, 0},
    {"LDM r0!, {r1, r2} from a peripheral", ldm(0, 0x06), kCounterBase, 0, 0, true},
};

// The thread: NOPs, the transfer, NOPs, B . (POP {pc} returns to kReturned);
// registers r1-r12 hold 0x1000 * n, r0 the case's address.
constexpr uint32_t kTransfer = kCode + 2 * kTransferAt, kReturned = kCode + 0x40;

bool is_push(uint16_t insn) { return insn >> 9 == 0xB400 >> 9; }
bool is_pop_pc(uint16_t insn) { return insn >> 8 == 0xBD; }
uint32_t end_of(const TransferCase& c) { return is_pop_pc(c.instruction) ? kReturned + 4 : kTransfer + 2 + 16; }

void prepare(Bench& bench, const TransferCase& c) {
  Program p(kCode);
  for (unsigned i = 0; i < kTransferAt; ++i) p << kNop;
  p << c.instruction;
  for (unsigned i = 0; i < 8; ++i) p << kNop;
  p << b(0);
  bench.thread(p);
  Program returned(kReturned);
  returned << kNop << kNop << b(0);
  bench.thread(returned);
  std::vector<uint32_t> table(16);
  for (unsigned i = 0; i < table.size(); ++i) table[i] = 0xA0000000u + i;
  bench.m.load(kTable, table.data(), table.size() * 4);
  table[4] = kReturned | 1;  // POP {r4-r7, pc}: its return address
  bench.handler(0, 0, 0x80);
  bench.start();
  bench.m.load(kStackTop - 64, table.data(), table.size() * 4);
  bench.m.load(kSramWords, table.data(), table.size() * 4);
  for (unsigned n = 1; n < 13; ++n) bench.m.set_reg(n, 0x1000u * n);
  bench.m.set_reg(0, c.r0);
  bench.m.set_reg(vb::SP, is_push(c.instruction) ? kStackTop : kStackTop - 64);
}

struct Outcome {
  std::array<uint32_t, 16> regs{};
  std::vector<uint32_t> written;
  uint32_t reads = 0;
};

Outcome finish(Bench& bench, const TransferCase& c) {
  bench.run_to(end_of(c));
  Outcome out;
  for (unsigned n = 0; n < 16; ++n) out.regs[n] = bench.m.reg(n);
  if (c.written_words) out.written = bench.words(c.written_from, c.written_words);
  out.reads = bench.counter.reads;
  return out;
}

// An interrupt asserted at every cycle from the transfer's first to the one
// after its last: the handler begins 15 cycles later; inside the transfer the
// frame returns to the transfer itself and holds the registers as they were
// before it; after the handler the program ends as it does undisturbed (but
// for a peripheral's reads, made again by the restart).
TEST(AbandonedTransfers, LatencyIsTheEntryFromEveryCycleOfATransfer) {
  for (const Path& path : every_path())
  for (const TransferCase& c : kTransfers) {
    SCOPED_TRACE(path.name + ": " + c.name);
    Bench reference(path);
    prepare(reference, c);
    const uint64_t first = reference.run_to(kTransfer);
    std::array<uint32_t, 14> before;
    for (unsigned n = 0; n < before.size(); ++n) before[n] = reference.m.reg(n);
    reference.m.step();
    const uint64_t last = reference.m.cycles();
    const Outcome undisturbed = finish(reference, c);
    ASSERT_GT(last - first, 2u);
    for (uint64_t at = first; at <= last; ++at) {
      SCOPED_TRACE("asserted at cycle " + std::to_string(at - first) + " of " + std::to_string(last - first));
      Bench bench(path);
      prepare(bench, c);
      bench.assert_irq_at(0, at);
      EXPECT_EQ(bench.run_to(kSramCode) - at, kEntry);
      const bool ended = at == last;
      EXPECT_EQ(bench.stacked_pc(), !ended ? kTransfer : is_pop_pc(c.instruction) ? kReturned : kTransfer + 2);
      if (!ended) {
        const uint32_t frame = bench.m.reg(vb::SP);
        const std::vector<uint32_t> stacked = bench.words(frame, 8);
        for (unsigned n = 0; n < 4; ++n) EXPECT_EQ(stacked[n], before[n]) << "r" << n;
        for (unsigned n = 4; n < 8; ++n) EXPECT_EQ(bench.m.reg(n), before[n]) << "r" << n;
        EXPECT_EQ(frame + 32 + ((stacked[7] >> 9 & 1) ? 4 : 0), before[13]) << "SP";
      }
      const Outcome disturbed = finish(bench, c);
      if (c.reads_counter) {
        const uint32_t reads = at > first && !ended ? 4 : 2;
        EXPECT_EQ(disturbed.reads, reads) << "an abandoned transfer's reads are made again";
        EXPECT_EQ(disturbed.regs[2], reads) << "the restart's values are the ones kept";
        EXPECT_EQ(disturbed.regs[0], undisturbed.regs[0]);
      } else {
        EXPECT_EQ(disturbed.regs, undisturbed.regs);
        EXPECT_EQ(disturbed.written, undisturbed.written);
      }
    }
  }
}

// --- Late arrival and arrival during a return ---

// A thread of NOPs with IRQ 0 asserted at one of its instruction boundaries.
struct Scene {
  Bench bench;
  uint32_t h0 = 0, h1 = 0;
  uint64_t at = 0;  // IRQ 0 asserted
  Scene(const Path& path, uint8_t irq1_priority, std::vector<uint16_t> h0_body) : bench(path) {
    Program p(kCode);
    for (unsigned i = 0; i < 24; ++i) p << kNop;
    p << b(0);
    bench.thread(p);
    h0 = bench.handler(0, 0, 0x80, std::move(h0_body));
    h1 = bench.handler(1, 1, irq1_priority);
    bench.start();
    at = bench.run_to(kCode + 8);
    bench.assert_irq_at(0, at);
  }
};

// IRQ 1 (priority 0x40, above IRQ 0's 0x80) k cycles after IRQ 0: by the end
// of the stacking it takes the vector with the thread's frame, and IRQ 0
// tail-chains after it (BX LR 2, tail-chain 7); during the vector fetch and
// refill IRQ 0's handler is entered and IRQ 1 preempts it at its first
// instruction; later, IRQ 0's handler has run instructions first.
TEST(LateArrival, OnlyDuringTheStacking) {
  struct Case {
    unsigned k;
    unsigned irq1_begins;    // cycles after IRQ 0's assertion
    bool thread_frame;       // IRQ 1's frame returns to the thread, else into IRQ 0's handler
    unsigned handler_insns;  // of IRQ 0's handler run before IRQ 1 preempts it
  };
  const Case cases[] = {
      {0, 15, true, 0},  {1, 15, true, 0},  {7, 15, true, 0},  {8, 15, true, 0},  {9, 30, false, 0},
      {12, 30, false, 0}, {15, 30, false, 0}, {16, 31, false, 1}, {17, 32, false, 2},
  };
  for (const Path& path : every_path())
  for (const Case& c : cases) {
    SCOPED_TRACE(path.name + ", IRQ 1 after " + std::to_string(c.k) + " cycles");
    Scene scene(path, 0x40, {kNop, kNop, kNop, kNop});
    scene.bench.assert_irq_at(1, scene.at + c.k);
    EXPECT_EQ(scene.bench.run_to(scene.h1) - scene.at, c.irq1_begins);
    EXPECT_EQ(scene.bench.stacked_pc(), c.thread_frame ? kCode + 8 : scene.h0 + 2 * c.handler_insns);
    if (c.thread_frame) EXPECT_EQ(scene.bench.run_to(scene.h0) - scene.at, c.irq1_begins + 2 + 7);
  }
}

// IRQ 0's handler is one NOP and BX LR; IRQ 1, of the same priority, is
// asserted k cycles after the BX begins. Pending by then, it tail-chains
// (BX 2, tail-chain 7); later, during the BX or the unstacking, it waits for
// the return (BX 2, unstacking 10) and takes a full entry from the thread.
TEST(ArrivalDuringAReturn, WaitsForTheReturnUnlessPendingAtItsStart) {
  struct Case {
    int k;
    unsigned irq1_begins;  // cycles after the BX begins
  };
  const Case cases[] = {{-1, 9}, {0, 9}, {1, 27}, {2, 27}, {3, 27}, {6, 27}, {11, 27}, {12, 27}};
  for (const Path& path : every_path())
  for (const Case& c : cases) {
    SCOPED_TRACE(path.name + ", IRQ 1 " + std::to_string(c.k) + " cycles after the BX begins");
    Scene scene(path, 0x80, {kNop});
    const uint64_t bx = scene.at + kEntry + 1;
    scene.bench.assert_irq_at(1, bx + c.k);
    EXPECT_EQ(scene.bench.run_to(scene.h1) - bx, c.irq1_begins);
    EXPECT_EQ(scene.bench.stacked_pc(), kCode + 8) << "IRQ 1 returns to where IRQ 0 took the thread";
  }
}

}  // namespace
}  // namespace vbtest
