// A machine with a vector table in flash, code loaded from the tiny assembler,
// and helpers to step it and look at registers, flags and memory.
#pragma once

#include <gtest/gtest.h>

#include "Thumb.h"
#include "core/Machine.h"

namespace vbtest {

constexpr uint32_t kCode = 0x400;             // in flash, after the vector table
constexpr uint32_t kHandlers = 0x1000;        // exception handlers written by tests
constexpr uint32_t kSpinHandler = 0x3F0;      // "B ." : the default for every vector
constexpr uint32_t kStackTop = 0x20208000u;   // top of SRAM
constexpr uint32_t kData = 0x20201000u;       // scratch SRAM

// APSR flag bits as returned by flags().
constexpr uint32_t N = 8, Z = 4, C = 2, V = 1;

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    set_vector(0, kStackTop);
    for (unsigned n = 2; n < 48; ++n) set_handler(n, kSpinHandler);
    uint16_t spin = 0xE7FE;  // B .
    m.load(kSpinHandler, &spin, 2);
  }

  void set_vector(unsigned n, uint32_t value) { m.load(4 * n, &value, 4); }
  void set_handler(unsigned n, uint32_t address) { set_vector(n, address | 1); }
  void load(thumb::Program& p) {
    const auto& code = p.finish();
    ASSERT_TRUE(m.load(p.origin(), code.data(), code.size() * 2));
  }
  // Loads the program and resets the core into it.
  void start(thumb::Program& p) {
    load(p);
    set_handler(1, p.origin());
    m.reset();
  }
  void steps(unsigned n) {
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(m.step().reason, vb::Stop::Step) << "step " << i;
  }
  uint32_t word(uint32_t a) {
    uint32_t v = 0;
    EXPECT_TRUE(m.debug_read(a, &v, 4));
    return v;
  }
  void poke(uint32_t a, uint32_t v) { ASSERT_TRUE(m.debug_write(a, &v, 4)); }
  uint32_t reg(unsigned n) const { return m.reg(n); }
  uint32_t flags() const { return m.reg(vb::XPSR) >> 28; }
  unsigned exception() const { return m.reg(vb::XPSR) & 0x3F; }

  vb::Machine m;
};

}  // namespace vbtest
