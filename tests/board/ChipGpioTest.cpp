// GPIO ports and IOMUX: output registers, who drives a pad, inputs, edge
// detection into RIS and the GROUP1 line, and pin changes with their times.
#include "ChipFixture.h"
#include "devices/PinRecorder.h"

namespace chiptest {
namespace {

// Drives the GPIO and IOMUX models through executed register accesses and looks at the result from
// both sides: at the pad level, and in DIN, RIS and the interrupt line. GpioTest powers both ports
// before a test, and pincm then connects a pin and sets its pull, input buffer or output mode.
// Outputs are checked on the pads or by a recorder; inputs come from the LaunchPad's buttons S1
// and S2. A pin has to be connected before its DOUT and DOE bits reach the pad, and needs its
// input buffer on before DIN or an edge shows.
constexpr uint32_t kA = 0x400A0000u, kB = 0x400A2000u;
constexpr uint32_t kDout = 0x1280, kDoutSet = 0x1290, kDoutClr = 0x12A0, kDoutTgl = 0x12B0, kDoe = 0x12C0,
                   kDoeSet = 0x12D0, kDoeClr = 0x12E0, kDin = 0x1380, kPolarity31_16 = 0x13A0;
constexpr uint32_t kImask = 0x1028, kRis = 0x1030, kIclr = 0x1048;
// 0x81 is the GPIO function, 1, with the connect bit 0x80. The inputs add 0x40000 for the input
// buffer (INENA) and 0x10000 for a pull-down or 0x20000 for a pull-up.
constexpr uint32_t kGpioOut = 0x81, kPullDownInput = 0x00050081, kPullUpInput = 0x00060081;

class GpioTest : public ChipTest {
 protected:
  void SetUp() override {
    power_up(kA);
    power_up(kB);
  }
  // Registers are numbered from 1 and lie at base + 4n, so PINCM50 is at 0x404280C8.
  void pincm(unsigned n, uint32_t value) { wr(0x40428000u + 4 * n, value); }
};

// The target is the register preloaded and read back; reg is the set, clear or toggle register
// written in between. For DOUTCLR, 0xF0F0F0F0 with the bits of 0xF000000F cleared leaves
// 0x00F0F0F0.
struct AtomicWrite {
  const char* name;
  uint32_t target;  // DOUT or DOE
  uint32_t reg;
  uint32_t value;
  uint32_t expected;
};

void PrintTo(const AtomicWrite& w, std::ostream* os) { *os << w.name; }

class GpioAtomicWriteTest : public GpioTest, public ::testing::WithParamInterface<AtomicWrite> {};

TEST_P(GpioAtomicWriteTest, TouchesOnlyTheBitsWrittenAsOne) {
  const AtomicWrite& w = GetParam();
  // Alternating set and clear nibbles make a write that replaced the whole register, or touched a
  // neighbouring bit, show in the value read back.
  wr(kB + w.target, 0xF0F0F0F0u);
  wr(kB + w.reg, w.value);
  EXPECT_EQ(rd(kB + w.target), w.expected);
  EXPECT_EQ(rd(kB + w.reg), 0u) << "write-only";
}

INSTANTIATE_TEST_SUITE_P(Registers, GpioAtomicWriteTest,
                         ::testing::Values(AtomicWrite{"DOUTSET", kDout, kDoutSet, 0x0000000Fu, 0xF0F0F0FFu},
                                           AtomicWrite{"DOUTCLR", kDout, kDoutClr, 0xF000000Fu, 0x00F0F0F0u},
                                           AtomicWrite{"DOUTTGL", kDout, kDoutTgl, 0x000000FFu, 0xF0F0F00Fu},
                                           AtomicWrite{"DOESET", kDoe, kDoeSet, 0x0F000000u, 0xFFF0F0F0u},
                                           AtomicWrite{"DOECLR", kDoe, kDoeClr, 0x00F00000u, 0xF000F0F0u}),
                         [](const auto& info) { return std::string(info.param.name); });

// DOUT is high in every case, so a Low pad must come from the pull-down or from inversion. An
// open-drain output drives low only, which leaves a high one floating.
struct PadCase {
  const char* name;
  uint32_t pincm;
  bool output_enabled;
  PinLevel expected;
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class GpioPadTest : public GpioTest, public ::testing::WithParamInterface<PadCase> {};

// PB22 (PINCM50) with DOUT high.
TEST_P(GpioPadTest, GpioDrivesOnlyAConnectedGpioPinWithOutputEnabled) {
  const PadCase& c = GetParam();
  wr(kB + kDout, 1u << 22);
  wr(kB + kDoe, c.output_enabled ? 1u << 22 : 0);
  pincm(50, c.pincm);
  EXPECT_EQ(chip.pads().level(PB(22)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pins, GpioPadTest,
                         ::testing::Values(PadCase{"gpio_output", kGpioOut, true, PinLevel::High},
                                           PadCase{"not_connected", 0x01, true, PinLevel::Floating},
                                           PadCase{"peripheral_function", 0x82, true, PinLevel::Floating},
                                           PadCase{"output_disabled", kGpioOut, false, PinLevel::Floating},
                                           PadCase{"pulled_down_input", 0x10081, false, PinLevel::Low},
                                           PadCase{"pulled_up_input", 0x20081, false, PinLevel::High},
                                           PadCase{"inverted_output", 0x04000081, true, PinLevel::Low},
                                           PadCase{"open_drain_high", 0x02000081, true, PinLevel::Floating}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpioTest, DinReadsThePadOnlyWithTheInputBufferOn) {
  // S1 connects its pin to the high level when pressed, so the pull-down supplies the 0 read
  // before the press.
  pincm(40, kPullDownInput);  // PA18, S1
  EXPECT_EQ(rd(kA + kDin) & (1u << 18), 0u);
  launchpad.s1().press();
  EXPECT_EQ(rd(kA + kDin) & (1u << 18), 1u << 18);
  // S1 is still held and the pad still high, so the 0 read next comes from the input buffer being
  // off.
  pincm(40, 0x00010081);  // INENA off
  EXPECT_EQ(rd(kA + kDin) & (1u << 18), 0u);

  pincm(50, kGpioOut);  // PB22 driven high: DIN only with INENA
  wr(kB + kDoe, 1u << 22);
  wr(kB + kDout, 1u << 22);
  EXPECT_EQ(rd(kB + kDin) & (1u << 22), 0u);
  // The same output with INENA added: the pad does not change, only whether DIN can see it.
  pincm(50, 0x00040081);
  EXPECT_EQ(rd(kB + kDin) & (1u << 22), 1u << 22);
}

struct EdgeCase {
  const char* name;
  uint32_t polarity;   // POLARITY31_16 code for PB21
  bool flags_press;    // falling edge
  bool flags_release;  // rising edge
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class GpioEdgeTest : public GpioTest, public ::testing::WithParamInterface<EdgeCase> {};

// S2 pulls its pin low against the pull-up, so a press is the falling edge and a release the
// rising one.
TEST_P(GpioEdgeTest, S2EdgesSetRisPerPolarity) {
  const EdgeCase& c = GetParam();
  constexpr uint32_t kPb21 = 1u << 21;
  pincm(49, kPullUpInput);
  // Each pin has two bits in this register, starting with pin 16, so PB21 is at bit (21 - 16) x 2
  // = 10.
  wr(kB + kPolarity31_16, c.polarity << 10);
  launchpad.s2().press();
  EXPECT_EQ(rd(kB + kRis) & kPb21, c.flags_press ? kPb21 : 0);
  // Clears the flag of the press, so that the next check sees the release alone.
  wr(kB + kIclr, kPb21);
  launchpad.s2().release();
  EXPECT_EQ(rd(kB + kRis) & kPb21, c.flags_release ? kPb21 : 0);
}

INSTANTIATE_TEST_SUITE_P(Polarities, GpioEdgeTest,
                         ::testing::Values(EdgeCase{"none", 0, false, false}, EdgeCase{"rising", 1, false, true},
                                           EdgeCase{"falling", 2, true, false}, EdgeCase{"both", 3, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpioTest, UnmaskedEdgeRaisesGroup1UntilCleared) {
  constexpr uint32_t kPb21 = 1u << 21;
  pincm(49, kPullUpInput);
  // 0x800 is code 2, falling edge, in PB21's field at bit 10. Polarity is set before the mask is
  // opened, and no edge has come yet, so the line must start low.
  wr(kB + kPolarity31_16, 0x800);
  wr(kB + kImask, kPb21);
  EXPECT_FALSE(irq_line(kIrqGroup1));
  launchpad.s2().press();
  // S2 stays pressed here and through the clearing below, so the line follows the latched flag and
  // not the level of the pin.
  EXPECT_TRUE(irq_line(kIrqGroup1));
  wr(kB + kIclr, kPb21);
  EXPECT_FALSE(irq_line(kIrqGroup1));
}

TEST_F(GpioTest, NoEdgesWhileThePortIsUnpoweredOrTheInputIsOff) {
  pincm(49, 0x00020081);  // pull-up, INENA off
  // Code 3 selects both edges, so a press or a release that got through would set the flag.
  wr(kB + kPolarity31_16, 0xC00);
  launchpad.s2().press();
  launchpad.s2().release();
  EXPECT_EQ(rd(kB + kRis), 0u);
  pincm(49, kPullUpInput);  // DIN rises as the input buffer comes on
  // That rise of DIN counts as an edge under this polarity. Clearing it keeps the last check to
  // what happens around the power-off.
  wr(kB + kIclr, 1u << 21);
  wr(kB + 0x800, 0x26000000u);  // power off
  launchpad.s2().press();
  // Power returns with S2 still held, so neither the fall missed while unpowered nor the low level
  // found on return may set the flag.
  wr(kB + 0x800, 0x26000001u);
  EXPECT_EQ(rd(kB + kRis), 0u);
}

TEST_F(GpioTest, PinChangesArePublishedWithTheirSimulatedTime) {
  PinRecorder recorder(chip.pads(), {PB(27)});
  pincm(58, kGpioOut);
  // The model sees a store at the time its instruction starts, so each expected time is taken just
  // before the write; taken after, it would be two core cycles late.
  Picos enabled = m.now();
  wr(kB + kDoe, 1u << 27);  // the floating pin now drives its low latch
  run_for(3 * kUs);
  Picos first = m.now();
  wr(kB + kDoutTgl, 1u << 27);
  run_for(10 * kUs);
  Picos second = m.now();
  wr(kB + kDoutTgl, 1u << 27);
  wr(kB + kDoutTgl, 1u << 26);  // another pin: not a change of PB27

  std::vector<PinChange> expected = {
      {enabled, PB(27), PinLevel::Low}, {first, PB(27), PinLevel::High}, {second, PB(27), PinLevel::Low}};
  // Comparing the whole list also proves that nothing else was recorded: connecting the pin left
  // it floating, and the toggle of PB26 adds no entry.
  EXPECT_EQ(recorder.changes(), expected);
}

// PINCMn shapes the pad of one pin, numbered as the device's pin-function
// table numbers them: a GPIO output set high through PINCMn shows on that pin
// and on no other. The pins near the end of the table are the ones whose
// order alternates between ports.
struct PincmCase {
  unsigned pincm;
  Pin pin;
};

void PrintTo(const PincmCase& c, std::ostream* os) { *os << "PINCM" << c.pincm << " " << pin_name(c.pin); }

class PincmNumberingTest : public GpioTest, public ::testing::WithParamInterface<PincmCase> {};

TEST_P(PincmNumberingTest, PincmDrivesItsOwnPin) {
  const PincmCase& c = GetParam();
  const uint32_t port = c.pin.port == Port::A ? kA : kB;
  // Every pin of both ports is enabled and set high first, so PINCM alone decides which pad shows
  // it. A register wired to the wrong pin would raise that pin's pad instead.
  wr(kA + kDoe, 0xFFFFFFFFu);
  wr(kB + kDoe, 0xFFFFFFFFu);
  wr(kA + kDout, 0xFFFFFFFFu);
  wr(kB + kDout, 0xFFFFFFFFu);
  pincm(c.pincm, kGpioOut);
  EXPECT_EQ(chip.pads().level(c.pin), PinLevel::High);
  unsigned high = 0;
  for (Port p : {Port::A, Port::B})
    for (uint8_t bit = 0; bit < 32; ++bit) high += chip.pads().level(Pin{p, bit}) == PinLevel::High;
  EXPECT_EQ(high, 1u) << "only one pad is given to GPIO";
  // Clears this pin's bit in its own port, which shows that the pad follows that DOUT bit and is
  // not merely held high.
  wr(port + kDoutClr, 1u << c.pin.bit);
  EXPECT_EQ(chip.pads().level(c.pin), PinLevel::Low);
}

INSTANTIATE_TEST_SUITE_P(Pins, PincmNumberingTest,
                         ::testing::Values(PincmCase{1, PA(0)}, PincmCase{21, PA(10)}, PincmCase{22, PA(11)},
                                           PincmCase{23, PB(6)}, PincmCase{40, PA(18)}, PincmCase{43, PB(17)},
                                           PincmCase{44, PB(18)}, PincmCase{49, PB(21)}, PincmCase{54, PA(24)},
                                           PincmCase{55, PA(25)}, PincmCase{56, PB(25)}, PincmCase{57, PB(26)},
                                           PincmCase{60, PA(27)}));

}  // namespace
}  // namespace chiptest
