// What every peripheral shares: the GPRCM's keys, power gating and reset, the
// CPU_INT registers and their line, and the diagnostic for unmodelled registers.
#include "ChipFixture.h"

namespace chiptest {
namespace {

// Offsets from a block's base address. The same ones serve the GPIO, timer, ADC and VREF probes
// below, so one test body can run over them all. CLKCFG is the exception: GPIO has none.
constexpr uint32_t kPwren = 0x800, kRstctl = 0x804, kClkcfg = 0x808, kStat = 0x814;

// A block and one read/write register in it with a value that sticks.
struct Probe {
  const char* name;
  uint32_t base;
  uint32_t offset;
  uint32_t value;
  // Read back after power-on or reset. `value` must differ from both this and 0, or the checks
  // could not tell a stored write from an ignored one.
  uint32_t reset_value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Probe;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const Probe& p, std::ostream* os) { *os << p.name; }

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores. TIMG8_CTRCTL resets to a nonzero value, which separates "unpowered, reads 0" from
// "powered, at reset".
const Probe kProbes[] = {
    {"GPIOA_DOE", 0x400A0000u, 0x12C0, 0x5, 0},          {"GPIOB_POLARITY", 0x400A2000u, 0x13A0, 0x800, 0},
    {"TIMG7_LOAD", 0x4086A000u, 0x1808, 0x1234, 0},      {"TIMG8_CTRCTL", 0x40090000u, 0x1804, 0x2, 0xFF80},
    {"TIMG12_LOAD", 0x40870000u, 0x1808, 0xDEADBEEF, 0}, {"ADC0_SCOMP0", 0x40000000u, 0x1114, 0x55, 0},
    {"VREF_CTL2", 0x40030000u, 0x1108, 0x00070007, 0},
};

class PeripheralBlockTest : public ChipTest {};

class GprcmTest : public ChipTest, public ::testing::WithParamInterface<Probe> {};

TEST_P(GprcmTest, PowerNeedsItsKeyAndGatesTheRegisters) {
  const Probe& p = GetParam();
  wr(p.base + kPwren, 0x25000001u);  // wrong key
  EXPECT_EQ(rd(p.base + kPwren), 0u);
  wr(p.base + p.offset, p.value);
  EXPECT_EQ(rd(p.base + p.offset), 0u) << "unpowered blocks read 0 and ignore writes";

  wr(p.base + kPwren, 0x26000001u);
  EXPECT_EQ(rd(p.base + kPwren), 1u) << "the key does not read back";
  // The write made while unpowered was dropped, not held back: TIMG8_CTRCTL shows 0xFF80 here, not
  // 0x2.
  EXPECT_EQ(rd(p.base + p.offset), p.reset_value);
  wr(p.base + p.offset, p.value);
  EXPECT_EQ(rd(p.base + p.offset), p.value);

  // Switching off takes the key as well, with bit 0 clear.
  wr(p.base + kPwren, 0x26000000u);
  EXPECT_EQ(rd(p.base + p.offset), 0u);
}

TEST_P(GprcmTest, ResetNeedsItsKeyAndRestoresResetValues) {
  const Probe& p = GetParam();
  wr(p.base + kPwren, 0x26000001u);
  wr(p.base + p.offset, p.value);
  wr(p.base + kRstctl, 0xB0000001u);  // wrong key
  EXPECT_EQ(rd(p.base + p.offset), p.value);
  EXPECT_EQ(rd(p.base + kStat), 0u);

  wr(p.base + kRstctl, 0xB1000003u);  // clear sticky + reset: the reset is recorded
  EXPECT_EQ(rd(p.base + p.offset), p.reset_value);
  EXPECT_EQ(rd(p.base + kStat), 1u << 16);
  EXPECT_EQ(rd(p.base + kRstctl), 0u) << "RSTCTL always reads 0";
  EXPECT_EQ(rd(p.base + kPwren), 1u) << "a reset keeps the power on";

  // Bit 1 without bit 0 clears the record of the reset.
  wr(p.base + kRstctl, 0xB1000002u);
  EXPECT_EQ(rd(p.base + kStat), 0u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, GprcmTest, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeripheralBlockTest, ClkcfgTakesOnlyWritesWithItsKey) {
  constexpr uint32_t kAdc = 0x40000000u;
  power_up(kAdc);
  wr(kAdc + kClkcfg, 0xA8000001u);
  EXPECT_EQ(rd(kAdc + kClkcfg), 0u);
  wr(kAdc + kClkcfg, 0xA9000031u);
  EXPECT_EQ(rd(kAdc + kClkcfg), 0x31u);
  // GPIOA was never powered in this test, yet the read stops the run instead of returning 0: an
  // offset the block lacks is reported whatever its power state.
  EXPECT_EQ(try_rd(0x400A0000u + kClkcfg).reason, Stop::Unmapped) << "GPIO has no CLKCFG";
}

// CPU_INT through GPIOB, whose causes are plain bits (pin n = IIDX n + 1).
class CpuIntTest : public ChipTest {
 protected:
  static constexpr uint32_t kB = 0x400A2000u, kIidx = kB + 0x1020, kImask = kB + 0x1028, kRis = kB + 0x1030,
                            kMis = kB + 0x1038, kIset = kB + 0x1040, kIclr = kB + 0x1048;
  // Unpowered blocks ignore writes, so the mask and set writes in these tests would be lost
  // without this.
  void SetUp() override { power_up(kB); }
};

TEST_F(CpuIntTest, IidxReportsAndClearsOnlyTheLowestUnmaskedCause) {
  // Bit 30 is left out here but set below, making it the masked cause that must never show in MIS
  // or IIDX.
  wr(kImask, (1u << 3) | (1u << 21));
  wr(kIset, (1u << 3) | (1u << 21) | (1u << 30));
  EXPECT_EQ(rd(kMis), (1u << 3) | (1u << 21));
  EXPECT_TRUE(irq_line(kIrqGroup1));

  // Bit 3 reports as 3 + 1 = 4, which leaves 0 free to mean that nothing is pending. The peeks
  // come before the rd because only the program's read clears the cause.
  EXPECT_EQ(peek(kIidx), 4u);
  EXPECT_EQ(peek(kIidx), 4u) << "a debugger's read clears nothing";
  EXPECT_EQ(rd(kIidx), 4u);
  EXPECT_EQ(rd(kRis), (1u << 21) | (1u << 30));
  EXPECT_TRUE(irq_line(kIrqGroup1)) << "another unmasked cause keeps the line up";

  EXPECT_EQ(rd(kIidx), 22u);
  EXPECT_EQ(rd(kRis), 1u << 30) << "the masked cause stays raw";
  EXPECT_FALSE(irq_line(kIrqGroup1));
  EXPECT_EQ(rd(kIidx), 0u);
}

TEST_F(CpuIntTest, IclrClearsWrittenBitsAndUnmaskingRaisesTheLine) {
  wr(kIset, 0b1110);
  wr(kIclr, 0b0100);
  EXPECT_EQ(rd(kRis), 0b1010u);
  EXPECT_EQ(rd(kIset), 0u);
  EXPECT_EQ(rd(kIclr), 0u);
  EXPECT_FALSE(irq_line(kIrqGroup1));
  // Bit 3 is still raw from the ISET write above. The line follows RIS & IMASK as a level, so
  // changing the mask alone raises and drops it, with no new event.
  wr(kImask, 0b1000);
  EXPECT_TRUE(irq_line(kIrqGroup1));
  wr(kImask, 0);
  EXPECT_FALSE(irq_line(kIrqGroup1));
}

TEST_F(CpuIntTest, Group1IsEitherPortsLine) {
  constexpr uint32_t kA = 0x400A0000u;
  power_up(kA);
  // GPIOA's IMASK, then ISET and later ICLR, at the same offsets as the GPIOB constants.
  wr(kA + 0x1028, 1);
  wr(kA + 0x1040, 1);
  wr(kImask, 1);
  wr(kIset, 1);
  wr(kA + 0x1048, 1);
  EXPECT_TRUE(irq_line(kIrqGroup1)) << "GPIOB still pending";
  wr(kIclr, 1);
  EXPECT_FALSE(irq_line(kIrqGroup1));
}

TEST_F(PeripheralBlockTest, NarrowStoresMergeIntoTheRegister) {
  constexpr uint32_t kDout = 0x400A2000u + 0x1280;
  power_up(0x400A2000u);
  wr(kDout, 0x00FF00FFu);
  // Byte 2 covers bits 16 to 23, so 0xFF becomes 0x0F there and the other three bytes keep their
  // values.
  wr_byte(kDout + 2, 0x0F);
  EXPECT_EQ(rd(kDout), 0x000F00FFu);
}

TEST_F(PeripheralBlockTest, ChipResetReturnsEveryModelToPowerOn) {
  constexpr uint32_t kB = 0x400A2000u, kTimg7 = 0x4086A000u;
  wr(0x400AF000u + 0x1104, 0x211);  // MCLK = SYSOSC / 2
  power_up(kB);
  wr(0x40428000u + 4 * 58, 0x81);  // PB27 driven high
  wr(kB + 0x12C0, 1u << 27);
  wr(kB + 0x1280, 1u << 27);
  power_up(kTimg7);
  // Written in order, with the enable last: the mode must be set first, since the reset value of
  // CTRCTL is not one the timer can start in. LOAD 99 at 16 MHz reaches zero after 99 * 62.5 ns,
  // about 6.2 us, well inside the 20 us run.
  for (auto [offset, value] :
       {std::pair{0x1008u, 8u}, {0x1808u, 99u}, {0x1804u, 2u}, {0x1028u, 1u}, {0x1108u, 1u}, {0x1804u, 3u}})
    wr(kTimg7 + offset, value);
  run_for(20 * kUs);
  // These two are assertions because the checks after the reset prove nothing unless the line was
  // up and the clock had changed.
  ASSERT_TRUE(irq_line(kIrqTimg7));
  ASSERT_EQ(m.core_clock_hz(), 16'000'000u);

  chip.reset();
  EXPECT_EQ(m.core_clock_hz(), 32'000'000u);
  EXPECT_EQ(peek(kB + kPwren), 0u);
  EXPECT_EQ(chip.pads().level(PB(27)), PinLevel::Floating);
  EXPECT_FALSE(irq_line(kIrqTimg7));
  // The reset also cut the power, and an unpowered timer would read 0 instead of its reset value.
  power_up(kTimg7);
  EXPECT_EQ(peek(kTimg7 + 0x1804), 0xFF80u);
  // 200 us would hold 64 of the old 100-tick periods at 32 MHz.
  run_for(200 * kUs);
  EXPECT_FALSE(irq_line(kIrqTimg7)) << "the timer no longer runs";
}

struct Unmodelled {
  const char* name;
  uint32_t address;
  bool write;
};

void PrintTo(const Unmodelled& u, std::ostream* os) { *os << u.name; }

class UnmodelledRegisterTest : public ChipTest, public ::testing::WithParamInterface<Unmodelled> {};

TEST_P(UnmodelledRegisterTest, StopsTheRunNamingTheRegister) {
  // Powers GPIOA, TIMG7 and ADC0, so that a stop in one of them cannot be put down to missing
  // power.
  for (uint32_t base : {0x400A0000u, 0x4086A000u, 0x40000000u}) power_up(base);
  const Unmodelled& u = GetParam();
  StopInfo stop = u.write ? try_wr(u.address, 1) : try_rd(u.address);
  EXPECT_EQ(stop.reason, Stop::Unmapped);
  EXPECT_EQ(stop.address, u.address);
  EXPECT_NE(stop.message.find("PC"), std::string::npos) << stop.message;
}

// IOMUX_past_PINCM60 is the first word beyond index 60: 0xF4 = 4 * 61.
const Unmodelled kUnmodelled[] = {
    {"GPIO_byte_lane_write", 0x400A1200u, true}, {"GPIO_filter_read", 0x400A1508u, false},
    {"IOMUX_offset_0", 0x40428000u, true},       {"IOMUX_past_PINCM60", 0x404280F4u, false},
    {"SYSCTL_HFCLKCLKCFG", 0x400B0110u, true},   {"TIMG7_capture_compare", 0x4086B810u, false},
    {"ADC0_MEMCTL12", 0x400011B0u, true},        {"ADC0_SVT_FIFODATA", 0x40556160u, false},
};

INSTANTIATE_TEST_SUITE_P(Registers, UnmodelledRegisterTest, ::testing::ValuesIn(kUnmodelled),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chiptest
