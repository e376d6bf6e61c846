// A machine with the chip's models and the LaunchPad's devices on its pins, spinning in a loop in flash, and calls
// that reach the registers the way the CPU does: each rd()/wr() executes one
// LDR or STR through the bus (so reads have their side effects), taking two
// core cycles. The model sees the access at the time the instruction starts,
// which is m.now() just before the call. The fixture's timing assumes zero
// flash wait states, which it selects.
#pragma once

#include <gtest/gtest.h>

#include "LaunchPad.h"
#include "Thumb.h"
#include "chip/Chip.h"
#include "core/Machine.h"

namespace chiptest {

using namespace vb;

constexpr Picos kNs = 1'000, kUs = 1'000'000, kMs = 1'000'000'000;

// Layout of the fixture's code in flash.
constexpr uint32_t kSpinCode = 0x400, kLoadCode = 0x404, kStoreCode = 0x408, kStoreByteCode = 0x40C;

// Resets the core into a "b ." loop, with one-instruction load and store
// routines beside it that branch back into the loop.
inline void load_spin_loop(Machine& m) {
  using namespace thumb;
  Program p(kSpinCode);
  p << b(0) << kNop              // spin: b .
    << ldr(1, 0, 0) << b(-6)     // load:  r1 = [r0]
    << str(1, 0, 0) << b(-10)    // store: [r0] = r1
    << strb(1, 0, 0) << b(-14);  // store byte
  const auto& code = p.finish();
  m.load(kSpinCode, code.data(), code.size() * 2);
  uint32_t vectors[2] = {0x20208000u, kSpinCode | 1};
  m.load(0, vectors, sizeof vectors);
  m.reset();
}

class ChipTest : public ::testing::Test {
 protected:
  ChipTest() {
    m.set_flash_timing(FlashTiming::ZeroWait);
    load_spin_loop(m);
  }

  uint32_t rd(uint32_t address) {
    expect_step(execute(kLoadCode, address, 0));
    return m.reg(1);
  }
  void wr(uint32_t address, uint32_t value) { expect_step(execute(kStoreCode, address, value)); }
  void wr_byte(uint32_t address, uint8_t value) { expect_step(execute(kStoreByteCode, address, value)); }
  // One load or store whose outcome the test inspects (a model may stop the run).
  StopInfo try_rd(uint32_t address) { return execute(kLoadCode, address, 0); }
  StopInfo try_wr(uint32_t address, uint32_t value) { return execute(kStoreCode, address, value); }
  // A debugger's read: no side effects and no time.
  uint32_t peek(uint32_t address) {
    uint32_t v = 0;
    EXPECT_TRUE(m.debug_read(address, &v, 4)) << std::hex << address;
    return v;
  }

  void run_until(Picos time) { m.run_until(time); }
  void run_for(Picos span) { m.run_until(m.now() + span); }

  // The level of a peripheral's line into the NVIC: ICPR cannot clear the
  // pending bit of an interrupt whose line is still high.
  bool irq_line(unsigned irq) {
    uint32_t bit = 1u << irq;
    EXPECT_TRUE(m.debug_write(0xE000E280u, &bit, 4));
    return peek(0xE000E200u) & bit;
  }

  void power_up(uint32_t base) {
    wr(base + 0x804, 0xB1000003u);
    wr(base + 0x800, 0x26000001u);
  }

  Machine m;
  Chip chip{m};
  LaunchPad launchpad{m, chip};

 private:
  StopInfo execute(uint32_t code, uint32_t address, uint32_t value) {
    m.set_reg(0, address);
    m.set_reg(1, value);
    m.set_reg(PC, code);
    return m.step();
  }
  static void expect_step(const StopInfo& stop) { EXPECT_EQ(stop.reason, Stop::Step) << stop.message; }
};

}  // namespace chiptest
