// Random instruction streams run side by side on the board's core and on
// Unicorn's Cortex-M0; registers and NZCV must agree after every instruction
// and SRAM at the end of every stream.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "StreamGenerator.h"
#include "UnicornReference.h"
#include "core/Machine.h"

namespace vbtest {
namespace {

// Each seeded stream starts both cores from the same random memory, registers and flags. They then
// step in lockstep, with ours first, and the first disagreement comes back as text, an empty
// string meaning agreement. The two cores live as long as the test and are shared by its streams,
// so a stream must be prepared before it is run.
constexpr uint32_t kOrigin = 0x1000;
constexpr uint32_t kScratch = vb::kSramBase + 0x2000;  // r7
constexpr uint32_t kStack = vb::kSramBase + 0x6000;
constexpr unsigned kStreams = 400, kInstructionsPerStream = 100;

struct Snapshot {
  std::array<uint32_t, 16> r;
  uint32_t apsr;
};

// Masking to the top four bits keeps the Thumb bit and exception number out of the comparison.
Snapshot snapshot(const vb::Machine& m) {
  Snapshot s{};
  for (unsigned i = 0; i < 16; ++i) s.r[i] = m.reg(i);
  s.apsr = m.reg(vb::XPSR) & 0xF0000000u;
  return s;
}

// Flags print as one hex digit in NZCV order, so 0x6 means Z and C are set.
std::string differences(const Snapshot& ours, const Snapshot& theirs) {
  std::ostringstream out;
  out << std::hex;
  for (unsigned i = 0; i < 16; ++i)
    if (ours.r[i] != theirs.r[i]) out << " r" << std::dec << i << std::hex << ": ours 0x" << ours.r[i] << " unicorn 0x" << theirs.r[i];
  if (ours.apsr != theirs.apsr) out << " NZCV: ours 0x" << (ours.apsr >> 28) << " unicorn 0x" << (theirs.apsr >> 28);
  return out.str();
}

class DifferentialTest : public ::testing::Test {
 protected:
  // Same code, literal pool, SRAM and registers on both cores.
  void prepare(uint32_t seed, const std::vector<uint16_t>& code) {
    std::mt19937 rng(seed ^ 0x9E3779B9u);
    // The extra word rounds an odd halfword count up: 101 halfwords need 51 words. The 256 random
    // words after it cover the reach of an LDR literal placed near the end.
    std::vector<uint32_t> image(code.size() / 2 + 1 + 256), sram(vb::kSramSize / 4);
    for (auto& w : image) w = rng();
    for (auto& w : sram) w = rng();
    std::memcpy(image.data(), code.data(), code.size() * 2);
    ASSERT_TRUE(m_.load(kOrigin, image.data(), image.size() * 4));
    ASSERT_TRUE(m_.load(vb::kSramBase, sram.data(), vb::kSramSize));
    ref_.write(kOrigin, image.data(), image.size() * 4);
    ref_.write(vb::kSramBase, sram.data(), vb::kSramSize);

    std::array<uint32_t, 16> r{};
    for (auto& v : r) v = rng();
    // These replace random values, so r7 and SP point into SRAM on both cores.
    r[7] = kScratch;
    r[13] = kStack;
    r[15] = kOrigin;
    uint32_t apsr = rng() & 0xF0000000u;
    for (unsigned i = 0; i < 16; ++i) m_.set_reg(i, r[i]);
    // Our core needs the Thumb bit as well as the flags, or its first instruction would fault.
    m_.set_reg(vb::XPSR, apsr | 1u << 24);
    ref_.set_registers(r, apsr);
  }

  // Steps both until the stream ends; returns a description of the first disagreement.
  std::string run(uint32_t end, const std::vector<uint16_t>& code) {
    for (unsigned n = 0; m_.reg(vb::PC) != end; ++n) {
      // PC is read before stepping so that a report names the instruction that ran, not its
      // successor.
      uint32_t pc = m_.reg(vb::PC);
      uint16_t insn = code[(pc - kOrigin) / 2];
      if (m_.step().reason != vb::Stop::Step) return "our core stopped: " + m_.last_fault();
      if (!ref_.step()) return "unicorn failed: " + ref_.error();
      Snapshot theirs{ref_.registers(), ref_.apsr()};
      std::string diff = differences(snapshot(m_), theirs);
      if (!diff.empty()) {
        std::ostringstream out;
        out << "step " << n << " at 0x" << std::hex << pc << " insn 0x" << insn << ":" << diff;
        return out.str();
      }
      // This bounds a stream that loops: 100 halfwords allow about 1000 steps.
      if (n > 10 * code.size()) return "stream did not end";
    }
    std::vector<uint8_t> ours(vb::kSramSize), theirs(vb::kSramSize);
    m_.debug_read(vb::kSramBase, ours.data(), ours.size());
    ref_.read(vb::kSramBase, theirs.data(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i)
      if (ours[i] != theirs[i]) return "SRAM differs at offset " + std::to_string(i);
    return "";
  }

  vb::Machine m_;
  UnicornReference ref_;
};

TEST_F(DifferentialTest, RandomStreamsAgreeWithUnicorn) {
  ASSERT_TRUE(ref_.ok()) << ref_.error();
  for (uint32_t seed = 1; seed <= kStreams; ++seed) {
    auto code = StreamGenerator(seed).generate(kInstructionsPerStream);
    prepare(seed, code);
    std::string failure = run(kOrigin + 2 * uint32_t(code.size()), code);
    ASSERT_EQ(failure, "") << "stream seed " << seed;
  }
}

}  // namespace
}  // namespace vbtest
