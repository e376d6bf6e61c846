// The bus: peripheral dispatch, missing models, the factory words, the
// debugger's side-effect-free access, and breakpoints.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

// A peripheral that records every access and answers with offset + size.
class Recorder : public vb::Peripheral {
 public:
  // One logged bus access. Reads and peeks store value 0, and the defaulted equality lets a test
  // compare a whole log, order included, in one expectation.
  struct Access {
    char kind;  // 'r', 'w', 'p'
    uint32_t offset, value;
    unsigned size;
    bool operator==(const Access&) const = default;
  };
  // The answer encodes the request: a word read at offset 0x1008 returns 0x100C, so a register
  // shows which offset and width reached the device.
  uint32_t read(uint32_t offset, unsigned size) override {
    log.push_back({'r', offset, 0, size});
    return offset + size;
  }
  void write(uint32_t offset, uint32_t value, unsigned size) override { log.push_back({'w', offset, value, size}); }
  // Differs from what read returns, so debugger data cannot be mistaken for a CPU read.
  // Little-endian, the word at offset 0 holds the bytes D0 C0 B0 A0.
  uint32_t peek(uint32_t offset, unsigned size) override {
    log.push_back({'p', offset, 0, size});
    return 0xA0B0C0D0 + offset;
  }
  std::vector<Access> log;
};

class BusTest : public BoardTest {
 protected:
  // Loads the code and resets into it but executes nothing; callers step or run afterwards. r0,
  // the base address for the accesses, is set after start because start resets the core.
  void run_code(const std::vector<uint16_t>& code, uint32_t r0) {
    Program p(kCode);
    p << code;
    start(p);
    m.set_reg(0, r0);
  }
};

TEST_F(BusTest, PeripheralsSeeOffsetsAndSizes) {
  Recorder dev;
  m.map(0x40100000, 0x2000, dev);
  // r0 lies 0x1000 above the start of the mapping, so the logged offsets must count from the
  // mapped base and not from the page that was hit.
  run_code({ldr(1, 0, 8), strb(1, 0, 3), ldrh(2, 0, 6), ls_reg(STRH_R, 2, 0, 3)}, 0x40101000);
  m.set_reg(3, 0x10);
  uint64_t before = m.cycles();
  steps(4);
  // Four accesses at two cycles each.
  EXPECT_EQ(m.cycles() - before, 8u);
  using A = Recorder::Access;
  // The stored values come from the earlier loads: strb writes the low byte of 0x100C, and strh
  // writes 0x1006 + 2 = 0x1008 at 0x1000 + r3.
  EXPECT_EQ(dev.log, (std::vector<A>{{'r', 0x1008, 0, 4}, {'w', 0x1003, 0x0C, 1}, {'r', 0x1006, 0, 2},
                                     {'w', 0x1010, 0x1008, 2}}));
  EXPECT_EQ(reg(1), 0x100Cu);
}

// The second mapping takes over the middle page of the first. The page above it still reaches the
// first device, with offsets counted from that device's own base: 0x40002004 arrives as 0x2004.
TEST_F(BusTest, LaterMappingReplacesPages) {
  Recorder a, b;
  m.map(0x40000000, 0x3000, a);
  m.map(0x40001000, 0x1000, b);
  run_code({ldr(1, 0, 0), ldr(2, 0, 4)}, 0x40001000);
  steps(1);
  m.set_reg(0, 0x40002000);
  steps(1);
  EXPECT_EQ(b.log.size(), 1u);
  EXPECT_EQ(a.log, (std::vector<Recorder::Access>{{'r', 0x2004, 0, 4}}));
}

// A model that asks the run to stop while the CPU writes to it.
class Stopper : public vb::Peripheral {
 public:
  explicit Stopper(vb::Machine& m) : m_(m) {}
  uint32_t read(uint32_t, unsigned) override { return 0; }
  void write(uint32_t, uint32_t, unsigned) override { m_.request_stop(); }
  uint32_t peek(uint32_t, unsigned) override { return 0; }

 private:
  vb::Machine& m_;
};

TEST_F(BusTest, StopRequestedByAModelTakesEffectAfterTheInstruction) {
  Stopper dev(m);
  m.map(0x40300000, 0x1000, dev);
  Program p(kCode);
  for (int i = 0; i < 20; ++i) p << kNop;
  p << str(1, 0, 0);
  for (int i = 0; i < 20; ++i) p << kNop;
  start(p);
  m.set_reg(0, 0x40300000);
  EXPECT_EQ(m.run_cycles(10'000).reason, vb::Stop::Requested);
  // Twenty two-byte nops put the store at kCode + 40; it completes, and the PC rests on the
  // instruction after it.
  EXPECT_EQ(reg(vb::PC), kCode + 42);
  EXPECT_EQ(m.run_cycles(10).reason, vb::Stop::Limit) << "the request was consumed";
}

struct MissingCase {
  const char* name;
  uint16_t insn;  // accesses [r0]
  uint32_t address;
  const char* text;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingModelTest : public BusTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingModelTest, StopsNamingAddressSizeDirectionAndPc) {
  // The leading nop moves the access to kCode + 2, which is the PC 0x00000402 expected in the
  // message.
  run_code({kNop, GetParam().insn}, GetParam().address);
  // A marker that a completed load would overwrite; for the store cases it is merely the value
  // being written.
  m.set_reg(1, 0x77);
  auto stop = m.run_cycles(100);
  ASSERT_EQ(stop.reason, vb::Stop::Unmapped);
  EXPECT_EQ(stop.address, GetParam().address);
  EXPECT_NE(stop.message.find(GetParam().text), std::string::npos) << stop.message;
  EXPECT_NE(stop.message.find("PC 0x00000402"), std::string::npos) << stop.message;
  EXPECT_EQ(reg(vb::PC), kCode + 2) << "stopped on the instruction";
  EXPECT_EQ(reg(1), 0x77u) << "the load did not complete";
  // Exception number 0 means the core is still in thread mode: the missing model is reported to
  // the host and not turned into a HardFault of the program.
  EXPECT_EQ(exception(), 0u) << "no fault";
}

// Each text is a fragment searched for in the stop message. The byte access at 0xE000E400 is
// refused for its width, so its fragment names that rule instead of the address.
const MissingCase kMissing[] = {
    {"peripheral_read", ldr(1, 0, 0), 0x40008000, "read of 4 bytes at 0x40008000"},
    {"peripheral_byte_write", strb(1, 0, 0), 0x400A1003, "write of 1 byte at 0x400A1003"},
    {"factory_unmodelled_word", ldr(1, 0, 0), 0x41C40100, "read of 4 bytes at 0x41C40100"},
    {"scs_mpu", ldr(1, 0, 0), 0xE000ED90, "read of 4 bytes at 0xE000ED90"},
    {"scs_byte_access", ldrb(1, 0, 0), 0xE000E400, "word accesses only"},
    {"ppb_debug_block", str(1, 0, 0), 0xE0001000, "write of 4 bytes at 0xE0001000"},
};
INSTANTIATE_TEST_SUITE_P(Addresses, MissingModelTest, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusTest, FactoryWordsHoldPlausiblePllStartupValues) {
  run_code({ldr(1, 0, 0), ldr(2, 0, 4), ldrb(3, 0, 0)}, 0x41C4002C);
  steps(3);
  unsigned start_time_us = reg(1) & 0x3F;
  EXPECT_GE(start_time_us, 10u);
  EXPECT_LE(start_time_us, 63u);
  EXPECT_NE(reg(2), 0u);
  // The byte load at the same address must give the low byte of the word, so these words can be
  // read at narrower widths as well.
  EXPECT_EQ(reg(3), reg(1) & 0xFF);
}

TEST_F(BusTest, DebuggerReadsPeekAndSpanRegions) {
  Recorder dev;
  m.map(0x40200000, 0x1000, dev);
  uint8_t buf[6];
  // Six bytes from offset 2 cover the upper half of one word and the whole of the next, so the
  // read has to be pieced together from two peeked words.
  ASSERT_TRUE(m.debug_read(0x40200002, buf, 6));
  EXPECT_EQ(buf[0], 0xB0);  // bytes 2, 3 of the word at 0 ...
  EXPECT_EQ(buf[2], 0xD4);  // ... then bytes of the word at 4
  // A logged 'r' would mean that the debugger had triggered a CPU-style read, with whatever side
  // effects a real model attaches to it.
  for (const auto& a : dev.log) EXPECT_EQ(a.kind, 'p');

  const uint8_t pattern[4] = {1, 2, 3, 4};
  ASSERT_TRUE(m.debug_write(vb::kFlashSize - 2, pattern, 2)) << "the debugger may write flash";
  uint32_t v = 0;
  // The last two bytes of SRAM are readable; asking for four from the same address crosses the end
  // and is refused. The load into flash below meets the same limit.
  EXPECT_TRUE(m.debug_read(vb::kSramBase + vb::kSramSize - 2, &v, 2));
  EXPECT_FALSE(m.debug_read(vb::kSramBase + vb::kSramSize - 2, &v, 4)) << "runs past SRAM";
  EXPECT_FALSE(m.debug_read(0x40008000, &v, 4)) << "nothing mapped";
  EXPECT_FALSE(m.load(vb::kFlashSize - 2, pattern, 4));
  EXPECT_TRUE(m.load(vb::kSramBase, pattern, 4));
}

TEST_F(BusTest, BreakpointStopsBeforeAndResumeExecutesIt) {
  Program p(kCode);
  unsigned top = p.label();
  p.bind(top);
  p << adds_i8(1, 1) << kNop;
  p.b_to(top);
  start(p);
  m.set_breakpoint(kCode + 2, true);
  auto stop = m.run_cycles(1000);
  ASSERT_EQ(stop.reason, vb::Stop::Breakpoint);
  EXPECT_EQ(stop.address, kCode + 2);
  EXPECT_EQ(reg(vb::PC), kCode + 2);
  EXPECT_EQ(reg(1), 1u);
  // This run starts on the breakpoint itself, so it has to execute that nop before breakpoints
  // count again. Stopping at once would leave r1 at 1 instead of 2.
  EXPECT_EQ(m.run_cycles(1000).reason, vb::Stop::Breakpoint) << "once around the loop";
  EXPECT_EQ(reg(1), 2u);
  EXPECT_EQ(m.step().reason, vb::Stop::Step) << "stepping off a breakpoint";
  EXPECT_EQ(reg(vb::PC), kCode + 4);
  m.set_breakpoint(kCode + 2, false);
  // With the breakpoint gone the loop has no exit, so only the cycle limit can end the run.
  EXPECT_EQ(m.run_cycles(1000).reason, vb::Stop::Limit);
}

TEST_F(BusTest, ResumingIntoAPendingInterruptStopsAtTheHandlersBreakpoint) {
  Program h(kHandlers);
  h << bx(14);
  load(h);
  // Vector 16 is IRQ 0, the interrupt that bit 0 of the enable register at 0xE000E100 switches on
  // below.
  set_handler(16, kHandlers);
  Program p(kCode);
  p << kNop << kNop;
  start(p);
  m.set_breakpoint(kCode, true);
  m.set_breakpoint(kHandlers, true);
  // Stops before the first nop, leaving the PC on a breakpoint that the next run must step over.
  ASSERT_EQ(m.run_cycles(100).reason, vb::Stop::Breakpoint);
  uint32_t enable = 1;
  m.debug_write(0xE000E100, &enable, 4);
  m.pend_exception(16);
  // The interrupt is taken before the nop at kCode executes. Stepping over the breakpoint there
  // must not carry over to the handler's first instruction, whose own breakpoint has to stop the
  // run.
  auto stop = m.run_cycles(100);
  EXPECT_EQ(stop.reason, vb::Stop::Breakpoint);
  EXPECT_EQ(stop.address, kHandlers);
}

}  // namespace
}  // namespace vbtest
