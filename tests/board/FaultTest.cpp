// Every ARMv6-M fault cause takes a HardFault with the right stacked PC; a
// fault inside HardFault locks the core up.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

// Each test places a short program at kCode, sets up registers or vectors, and steps until the
// faulting instruction has run. That step leaves the fault pending, and the next one enters
// HardFault, where the active exception, stacked PC and recorded cause are checked. Most faults
// stack the address of the faulting instruction, while an escalated SVC stacks the one after it. A
// fault that HardFault itself cannot handle ends in lockup, which is checked through the stop
// reason.
class FaultTest : public BoardTest {
 protected:
  // The faulting instruction has run; the next step enters HardFault.
  void expect_hard_fault(uint32_t stacked_pc, const char* cause) {
    steps(1);
    ASSERT_EQ(exception(), 3u) << m.last_fault();
    EXPECT_EQ(reg(vb::PC), kSpinHandler);
    EXPECT_EQ(word(reg(vb::SP) + 24), stacked_pc) << "stacked PC";
    EXPECT_NE(m.last_fault().find(cause), std::string::npos) << m.last_fault();
  }
  // Loads and starts the code without stepping it, so a test can still set registers before the
  // first instruction.
  void run_one(const std::vector<uint16_t>& code) {
    Program p(kCode);
    p << code;
    start(p);
  }
};

class UndefinedTest : public FaultTest, public ::testing::WithParamInterface<std::vector<uint16_t>> {};

TEST_P(UndefinedTest, TakesHardFaultAtTheInstruction) {
  run_one(GetParam());
  steps(1);
  expect_hard_fault(kCode, "undefined");
}

// The entries with first halfword 0xF000 to 0xF7FF could still begin a valid instruction; their
// second halfword makes them undefined. The others are already undefined from the first halfword.
INSTANTIATE_TEST_SUITE_P(
    Encodings, UndefinedTest,
    ::testing::Values(std::vector<uint16_t>{0xB100},          // CBZ
                      std::vector<uint16_t>{0xB900},          // CBNZ
                      std::vector<uint16_t>{0xBF08},          // IT
                      std::vector<uint16_t>{0xBA80},          // HLT space
                      std::vector<uint16_t>{0xB650},          // SETEND
                      std::vector<uint16_t>{0xB661},          // CPS with other flags
                      std::vector<uint16_t>{0xB700},
                      std::vector<uint16_t>{0xB400},          // PUSH {}
                      std::vector<uint16_t>{0xBC00},          // POP {}
                      std::vector<uint16_t>{0xC000},          // STM r0!, {}
                      std::vector<uint16_t>{0xDE01},          // UDF
                      std::vector<uint16_t>{0xE800, 0x0000},  // 32-bit space absent on v6-M
                      std::vector<uint16_t>{0xF800, 0x8000},
                      std::vector<uint16_t>{0xF7F0, 0xA000},  // UDF.W
                      std::vector<uint16_t>{0xF000, 0x0000},  // second halfword bit 15 clear
                      std::vector<uint16_t>{0xF3BF, 0x8F7F},  // barrier option 7
                      std::vector<uint16_t>{0xF3EF, 0x8D00},  // MRS SP, APSR
                      std::vector<uint16_t>{0xF200, 0x8000}));

struct AccessCase {
  const char* name;
  // Encoded with r1 as the data register, so a load that wrongly completes would show there.
  uint16_t insn;     // uses r0 as the address
  uint32_t address;
  const char* cause;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class AccessFaultTest : public FaultTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessFaultTest, FaultsWithoutChangingRegisters) {
  run_one({GetParam().insn});
  m.set_reg(0, GetParam().address);
  // A marker value that a faulting load must leave alone. r0 is checked as well, because LDM would
  // otherwise write back the advanced address.
  m.set_reg(1, 0x5555);
  steps(1);
  EXPECT_EQ(reg(0), GetParam().address);
  EXPECT_EQ(reg(1), 0x5555u);
  expect_hard_fault(kCode, GetParam().cause);
}

// Alignment is judged on the final address: STR at kData + 1 with offset 4 reaches kData + 5,
// which is still odd.
const AccessCase kAccessFaults[] = {
    {"ldr_unaligned", ldr(1, 0, 0), kData + 2, "unaligned LDR"},
    {"ldrh_unaligned", ldrh(1, 0, 0), kData + 1, "unaligned LDRH"},
    {"ldrsh_unaligned", ls_reg(LDRSH_R, 1, 0, 2), kData + 3, "unaligned LDRSH"},
    {"str_unaligned", str(1, 0, 4), kData + 1, "unaligned STR"},
    {"strh_unaligned", strh(1, 0, 2), kData + 1, "unaligned STRH"},
    {"ldm_unaligned", ldm(0, 0b10), kData + 2, "unaligned LDM"},
    {"store_to_flash", str(1, 0, 0), 0x100, "store to flash"},
    {"byte_store_to_flash", strb(1, 0, 0), 0x101, "store to flash"},
    {"code_region_past_flash", ldr(1, 0, 0), 0x00020000, "bus error"},
    {"sram_region_past_sram", ldr(1, 0, 0), vb::kSramBase + 0x8000, "bus error"},
    {"below_sram", ldrb(1, 0, 0), 0x20000000, "bus error"},
    {"external_ram_region", ldr(1, 0, 0), 0x60000000, "bus error"},
    {"above_ppb", str(1, 0, 0), 0xE0100000, "bus error"},
    {"factory_is_read_only", str(1, 0, 0), 0x41C4002C, "factory"},
};
INSTANTIATE_TEST_SUITE_P(Addresses, AccessFaultTest, ::testing::ValuesIn(kAccessFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, StackPushThatFaultsLeavesSpUnchanged) {
  run_one({push(0b11)});
  // Two registers go to 0x201FFFFC and 0x20200000, so one word is valid and the other is not. SP
  // must not move for a push that is only half possible.
  m.set_reg(vb::SP, 0x20200004);  // the lower word falls below SRAM
  steps(1);
  EXPECT_EQ(reg(vb::SP), 0x20200004u);
  // The fault is pending but HardFault has not been entered yet.
  EXPECT_EQ(exception(), 0u);
}

TEST_F(FaultTest, BkptGoesToItsHandlerOrFaults) {
  std::vector<uint8_t> seen;
  m.set_bkpt_handler([&](uint8_t imm) {
    seen.push_back(imm);
    // Returning true lets execution continue after the BKPT. Returning false turns it into a
    // HardFault at the BKPT itself, here kCode + 2.
    return imm == 0xAB;
  });
  run_one({bkpt(0xAB), bkpt(0x01)});
  steps(1);
  EXPECT_EQ(reg(vb::PC), kCode + 2);
  steps(1);
  expect_hard_fault(kCode + 2, "BKPT");
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xAB, 0x01}));
}

TEST_F(FaultTest, BkptWithoutHandlerFaults) {
  run_one({bkpt(0xAB)});
  steps(1);
  expect_hard_fault(kCode, "BKPT");
}

TEST_F(FaultTest, BranchToEvenAddressFaultsAtTheTarget) {
  run_one({bx(0)});
  m.set_reg(0, kCode + 0x40);
  steps(1);
  // The BX itself completes and clears the Thumb bit; the fault belongs to the instruction at the
  // target, so that address is stacked.
  EXPECT_EQ(reg(vb::XPSR) & (1u << 24), 0u);
  expect_hard_fault(kCode + 0x40, "Thumb bit");
  EXPECT_EQ(word(reg(vb::SP) + 28) & (1u << 24), 0u) << "stacked xPSR keeps T clear";
}

TEST_F(FaultTest, ExecutingFromPeripheralRegionFaults) {
  run_one({bx(0)});
  // Bit 0 is set to keep Thumb state, so the fault comes from the fetch at 0x40000000 and not from
  // the Thumb bit.
  m.set_reg(0, 0x40000001);
  steps(2);  // the branch, then the fetch that faults
  expect_hard_fault(0x40000000, "fetch");
}

TEST_F(FaultTest, SvcWithPrimaskSetEscalatesReturningAfterTheSvc) {
  run_one({kCpsid, svc(1)});
  steps(2);
  // PRIMASK blocks SVCall, so the SVC becomes a HardFault. The SVC at kCode + 2 has already
  // retired, hence kCode + 4.
  expect_hard_fault(kCode + 4, "SVC");
}

TEST_F(FaultTest, SvcFromHandlerOfSvcallPriorityEscalates) {
  // SVCall and PendSV at the same level; an SVC in PendSV cannot preempt it.
  Program handler(kHandlers);
  handler << svc(0);
  load(handler);
  set_handler(14, kHandlers);
  run_one({kNop});
  // Both exceptions keep their equal reset priorities, and equal priority cannot preempt.
  m.pend_exception(14);
  steps(2);  // PendSV entry, then the SVC
  expect_hard_fault(kHandlers + 2, "SVC");
}

TEST_F(FaultTest, FaultInsideHardFaultLocksUp) {
  Program hf(kHandlers);
  hf << 0xDE00;  // UDF inside HardFault
  load(hf);
  set_handler(3, kHandlers);
  run_one({0xDE01});
  auto stop = m.run_cycles(1000);
  ASSERT_EQ(stop.reason, vb::Stop::Lockup);
  EXPECT_NE(stop.message.find("undefined instruction"), std::string::npos) << stop.message;
  EXPECT_NE(stop.message.find("PC=0x00001000"), std::string::npos) << stop.message;
  EXPECT_NE(stop.message.find("R12="), std::string::npos) << stop.message;
  EXPECT_NE(stop.message.find("xPSR="), std::string::npos) << stop.message;
  EXPECT_EQ(m.run_cycles(1000).reason, vb::Stop::Lockup) << "stays locked up until reset";
  m.reset();
  // The first step after reset runs the undefined instruction at kCode again. That alone leaves a
  // HardFault pending, so the step ends normally instead of in lockup.
  EXPECT_EQ(m.step().reason, vb::Stop::Step);
}

TEST_F(FaultTest, EvenHardFaultVectorLocksUp) {
  // The vector's clear bit 0 makes the handler fault on its first instruction, already at
  // HardFault priority, so no further handler can take it.
  set_vector(3, kSpinHandler);  // Thumb bit clear
  run_one({0xDE01});
  EXPECT_EQ(m.run_cycles(1000).reason, vb::Stop::Lockup);
}

TEST_F(FaultTest, StackOverflowBelowSramLocksUpAfterHardFaultCannotStack) {
  run_one({0xDE01});
  // A 32-byte frame would start at 0x201FFFF0, below SRAM. Stacking for the HardFault then faults
  // too, which leaves lockup as the outcome.
  m.set_reg(vb::SP, 0x20200010);  // the exception frame does not fit in SRAM
  auto stop = m.run_cycles(1000);
  EXPECT_EQ(stop.reason, vb::Stop::Lockup);
  EXPECT_NE(stop.message.find("stacking"), std::string::npos) << stop.message;
}

}  // namespace
}  // namespace vbtest
