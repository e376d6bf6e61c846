// Instruction semantics: results and NZCV flags from tables of corner cases,
// loads and stores, multiple transfers, address generation and special registers.
#include "BoardFixture.h"

namespace vbtest {
namespace {

using namespace thumb;

// Shared base for the tests below. AluTest and ConditionTest go through exec, while tests that
// need several instructions, memory contents or other registers build and start their own Program.
class InstructionTest : public BoardTest {
 protected:
  // Runs one instruction (plus any extra halfwords) at kCode with r0 = a,
  // r1 = b and the given flags; the result is in r0.
  void exec(const std::vector<uint16_t>& insn, uint32_t a, uint32_t b, uint32_t flags_in) {
    // The registers are set after start, so a case's inputs are the last values written before the
    // single step. Each call builds a new program, so exec can be called repeatedly within one
    // test.
    Program p(kCode);
    p << insn;
    start(p);
    m.set_reg(0, a);
    m.set_reg(1, b);
    // The flags arrive as a 4-bit NZCV number (N = 8, Z = 4, C = 2, V = 1) and move to bits 31-28.
    // Bit 24 is the Thumb bit: ARMv6-M runs only Thumb code, so a write that left it clear would
    // make the step fault. The zero low bits keep the core in thread mode.
    m.set_reg(vb::XPSR, flags_in << 28 | 1u << 24);
    steps(1);
  }
};

// One row of a table: a single halfword, so 32-bit encodings don't fit here. The flags use the
// same 4-bit NZCV form going in and coming out.
struct AluCase {
  const char* name;
  uint16_t insn;
  uint32_t a, b, flags_in;
  // For compares and tests, which write no register, result repeats a, so the check on r0 also
  // proves that the operand survived.
  uint32_t result, flags_out;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const AluCase& c, std::ostream* os) { *os << c.name; }

// One test body serves the three tables of arithmetic, shifts and logic; each table is a separate
// instantiation.
class AluTest : public InstructionTest, public ::testing::WithParamInterface<AluCase> {};

TEST_P(AluTest, ResultAndFlags) {
  const auto& c = GetParam();
  exec({c.insn}, c.a, c.b, c.flags_in);
  EXPECT_EQ(reg(0), c.result) << std::hex << reg(0);
  EXPECT_EQ(flags(), c.flags_out) << "NZCV";
  // Each row is a 16-bit instruction that does not branch, so the PC must move on by exactly one
  // halfword.
  EXPECT_EQ(reg(vb::PC), kCode + 2);
}

// Register operands: r0 = a (Rdn), r1 = b (Rm).
const AluCase kArithmetic[] = {
    {"adds_plain", adds(0, 0, 1), 1, 2, 0, 3, 0},
    {"adds_signed_overflow", adds(0, 0, 1), 0x7FFFFFFF, 1, 0, 0x80000000, N | V},
    {"adds_carry_zero", adds(0, 0, 1), 0xFFFFFFFF, 1, 0, 0, Z | C},
    {"adds_carry_overflow", adds(0, 0, 1), 0x80000000, 0x80000000, 0, 0, Z | C | V},
    {"adds_imm3", adds_i3(0, 0, 7), 0xFFFFFFFA, 0, 0, 1, C},
    {"adds_imm8", adds_i8(0, 255), 0x7FFFFF01, 0, 0, 0x80000000, N | V},
    {"subs_borrow", subs(0, 0, 1), 0, 1, 0, 0xFFFFFFFF, N},
    {"subs_equal", subs(0, 0, 1), 5, 5, 0, 0, Z | C},
    {"subs_overflow_down", subs(0, 0, 1), 0x80000000, 1, 0, 0x7FFFFFFF, C | V},
    {"subs_overflow_up", subs(0, 0, 1), 0x7FFFFFFF, 0xFFFFFFFF, 0, 0x80000000, N | V},
    {"subs_imm3", subs_i3(0, 0, 1), 0, 0, C, 0xFFFFFFFF, N},
    {"subs_imm8", subs_i8(0, 0x80), 0x80, 0, 0, 0, Z | C},
    {"adcs_carry_in", dp(ADC, 0, 1), 0xFFFFFFFF, 0, C, 0, Z | C},
    {"adcs_overflow_from_carry", dp(ADC, 0, 1), 0x7FFFFFFF, 0, C, 0x80000000, N | V},
    {"adcs_no_carry_in", dp(ADC, 0, 1), 1, 2, 0, 3, 0},
    {"sbcs_borrow_in", dp(SBC, 0, 1), 5, 5, 0, 0xFFFFFFFF, N},
    {"sbcs_no_borrow", dp(SBC, 0, 1), 5, 5, C, 0, Z | C},
    {"sbcs_overflow", dp(SBC, 0, 1), 0x80000000, 0, 0, 0x7FFFFFFF, C | V},
    {"cmp_reg_keeps_result", dp(CMP, 0, 1), 3, 5, 0, 3, N},
    {"cmp_imm_equal", cmp_i(0, 42), 42, 0, 0, 42, Z | C},
    {"cmp_imm_overflow", cmp_i(0, 1), 0x80000000, 0, 0, 0x80000000, C | V},
    {"cmn_wraps", dp(CMN, 0, 1), 0xFFFFFFFF, 1, 0, 0xFFFFFFFF, Z | C},
    {"cmn_overflow", dp(CMN, 0, 1), 0x7FFFFFFF, 1, 0, 0x7FFFFFFF, N | V},
    {"negs_zero", negs(0, 1), 0, 0, 0, 0, Z | C},
    {"negs_one", negs(0, 1), 0, 1, 0, 0xFFFFFFFF, N},
    {"negs_most_negative", negs(0, 1), 0, 0x80000000, 0, 0x80000000, N | V},
    {"cmp_hi_r8", cmp_hi(8, 0), 0, 0, 0, 0, Z | C},
    {"muls_low_word", muls(0, 1), 0xFFFF, 0x10001, C | V, 0xFFFFFFFF, N | C | V},
    {"muls_zero_keeps_cv", muls(0, 1), 0x10000, 0x10000, C, 0, Z | C},
};
// In the subtraction rows C means "no borrow": 0 - 1 clears it and 5 - 5 sets it. SBC takes away
// one more when C is clear, so 5 - 5 gives 0xFFFFFFFF without C and 0 with it. The lambda turns
// the row's name into the test name, so names must be unique within a table and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Arithmetic, AluTest, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return std::string(info.param.name); });

// Shifts by register use the bottom byte of r1; by immediate, #0 means 32 for LSR/ASR.
const AluCase kShifts[] = {
    {"lsl_by_0_keeps_carry", dp(LSL, 0, 1), 0x80000001, 0, C, 0x80000001, N | C},
    {"lsl_by_1", dp(LSL, 0, 1), 0x80000001, 1, 0, 2, C},
    {"lsl_by_31", dp(LSL, 0, 1), 3, 31, 0, 0x80000000, N | C},
    {"lsl_by_32", dp(LSL, 0, 1), 1, 32, 0, 0, Z | C},
    {"lsl_by_33", dp(LSL, 0, 1), 0xFFFFFFFF, 33, C, 0, Z},
    {"lsl_by_255", dp(LSL, 0, 1), 0xFFFFFFFF, 255, C, 0, Z},
    {"lsl_uses_bottom_byte", dp(LSL, 0, 1), 1, 0x101, 0, 2, 0},
    {"lsr_by_1", dp(LSR, 0, 1), 3, 1, 0, 1, C},
    {"lsr_by_31", dp(LSR, 0, 1), 0xC0000000, 31, 0, 1, C},
    {"lsr_by_32", dp(LSR, 0, 1), 0x80000000, 32, 0, 0, Z | C},
    {"lsr_by_33", dp(LSR, 0, 1), 0xFFFFFFFF, 33, C, 0, Z},
    {"asr_by_1", dp(ASR, 0, 1), 0x80000001, 1, 0, 0xC0000000, N | C},
    {"asr_by_32_negative", dp(ASR, 0, 1), 0x80000000, 32, 0, 0xFFFFFFFF, N | C},
    {"asr_by_255_positive", dp(ASR, 0, 1), 0x7FFFFFFF, 255, C, 0, Z},
    {"asr_by_0_keeps_carry", dp(ASR, 0, 1), 0x80000000, 0, C, 0x80000000, N | C},
    {"ror_by_4", dp(ROR, 0, 1), 0x12345678, 4, 0, 0x81234567, N | C},
    {"ror_by_32", dp(ROR, 0, 1), 0x80000000, 32, 0, 0x80000000, N | C},
    {"ror_by_33", dp(ROR, 0, 1), 3, 33, 0, 0x80000001, N | C},
    {"ror_by_256_is_zero", dp(ROR, 0, 1), 0x12345678, 256, C, 0x12345678, C},
    {"lsls_imm_0_is_movs", lsls(0, 1, 0), 0, 0x80000000, C | V, 0x80000000, N | C | V},
    {"lsls_imm_31", lsls(0, 1, 31), 0, 3, 0, 0x80000000, N | C},
    {"lsrs_imm_0_means_32", lsrs(0, 1, 0), 0, 0x80000000, 0, 0, Z | C},
    {"lsrs_imm_1", lsrs(0, 1, 1), 0, 1, 0, 0, Z | C},
    {"asrs_imm_0_means_32", asrs(0, 1, 0), 0, 0x80000000, 0, 0xFFFFFFFF, N | C},
    {"asrs_imm_31", asrs(0, 1, 31), 0, 0x40000000, C, 0, Z | C},
};
// C receives the last bit shifted out, and a register amount of zero leaves it alone. LSR by 32
// still moves bit 31 into C, while by 33 C is 0. Rotation wraps: 33 acts as 1, so 3 becomes
// 0x80000001 with C set. An amount of 256 has a zero bottom byte, so both value and carry stay.
INSTANTIATE_TEST_SUITE_P(Shifts, AluTest, ::testing::ValuesIn(kShifts),
                         [](const auto& info) { return std::string(info.param.name); });

// Logic keeps C and V; extend, reverse and MOV keep every flag.
const AluCase kLogic[] = {
    {"ands", dp(AND, 0, 1), 0xF0F0, 0x0FF0, C | V, 0x00F0, C | V},
    {"eors_to_zero", dp(EOR, 0, 1), 0x1234, 0x1234, 0, 0, Z},
    {"orrs_negative", dp(ORR, 0, 1), 0x80000000, 1, 0, 0x80000001, N},
    {"bics", dp(BIC, 0, 1), 0xFF, 0x0F, V, 0xF0, V},
    {"mvns", dp(MVN, 0, 1), 0, 0, 0, 0xFFFFFFFF, N},
    {"tst_keeps_result", dp(TST, 0, 1), 0xF0, 0x0F, C, 0xF0, Z | C},
    {"movs_imm", movs(0, 0), 5, 0, N | C, 0, Z | C},
    {"mov_hi_no_flags", mov(0, 1), 0, 0, N | Z | C | V, 0, N | Z | C | V},
    {"add_hi_no_flags", add_hi(0, 1), 0xFFFFFFFF, 1, 0, 0, 0},
    {"sxtb", sxtb(0, 1), 0, 0x1280, 0, 0xFFFFFF80, 0},
    {"sxth", sxth(0, 1), 0, 0x18000, Z, 0xFFFF8000, Z},
    {"uxtb", uxtb(0, 1), 0, 0xFFFFFF80, 0, 0x80, 0},
    {"uxth", uxth(0, 1), 0, 0xFFFF8000, 0, 0x8000, 0},
    {"rev", rev(0, 1), 0, 0x12345678, 0, 0x78563412, 0},
    {"rev16", rev16(0, 1), 0, 0x12345678, 0, 0x34127856, 0},
    {"revsh_negative", revsh(0, 1), 0, 0x000012F0, 0, 0xFFFFF012, 0},
    {"revsh_positive", revsh(0, 1), 0, 0xFFFF8012, 0, 0x1280, 0},
};
// REVSH swaps the two low bytes and then sign-extends: 0x12F0 becomes 0xF012 and then 0xFFFFF012.
// Rows for instructions that keep flags mostly start with a flag the result would have changed, or
// with none set, so a stray update shows up.
INSTANTIATE_TEST_SUITE_P(Logic, AluTest, ::testing::ValuesIn(kLogic),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Loads and stores ---

struct LoadCase {
  const char* name;
  uint16_t insn;  // loads into r0 from r1 = kData (+ r2 = 2 for register forms)
  // The whole 32-bit register after the load, including the extended upper bits.
  uint32_t expected;
};

class LoadTest : public InstructionTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, ZeroOrSignExtends) {
  // Byte 2 (FF) and the low halfword (8081) have their top bits set, so signed and unsigned loads
  // of them differ: LDRB at offset 2 gives 0xFF, LDRSB gives 0xFFFFFFFF. The high halfword 7FFF is
  // the positive case for LDRSH.
  poke(kData, 0x7FFF8081);  // bytes 81 80 FF 7F
  Program p(kCode);
  p << GetParam().insn;
  start(p);
  m.set_reg(1, kData);
  m.set_reg(2, 2);
  steps(1);
  EXPECT_EQ(reg(0), GetParam().expected) << std::hex << reg(0);
}

const LoadCase kLoads[] = {
    {"ldr_imm", ldr(0, 1, 0), 0x7FFF8081},
    {"ldrb_imm", ldrb(0, 1, 0), 0x81},
    {"ldrb_imm_offset", ldrb(0, 1, 3), 0x7F},
    {"ldrh_imm", ldrh(0, 1, 0), 0x8081},
    {"ldrh_imm_offset", ldrh(0, 1, 2), 0x7FFF},
    {"ldrsb_reg", ls_reg(LDRSB_R, 0, 1, 3), 0xFFFFFF81},  // r3 = 0
    {"ldrsb_reg_minus_one", ls_reg(LDRSB_R, 0, 1, 2), 0xFFFFFFFF},
    {"ldrsh_reg_negative", ls_reg(LDRSH_R, 0, 1, 3), 0xFFFF8081},
    {"ldrsh_reg_positive", ls_reg(LDRSH_R, 0, 1, 2), 0x7FFF},
    {"ldrh_reg", ls_reg(LDRH_R, 0, 1, 2), 0x7FFF},
    {"ldrb_reg", ls_reg(LDRB_R, 0, 1, 2), 0xFF},
    {"ldr_reg", ls_reg(LDR_R, 0, 1, 3), 0x7FFF8081},
};
INSTANTIATE_TEST_SUITE_P(Forms, LoadTest, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.name); });

// The AA background exposes any byte written by mistake. STRB at offset 1 and again at offset 3
// (index r2) puts 44 in two bytes, giving 0x44AA44AA. STRH at offset 6 fills the upper half of the
// second word with 3344.
TEST_F(InstructionTest, StoresWriteOnlyTheirBytes) {
  poke(kData, 0xAAAAAAAA);
  poke(kData + 4, 0xAAAAAAAA);
  Program p(kCode);
  p << strb(0, 1, 1) << strh(0, 1, 6) << ls_reg(STRB_R, 0, 1, 2) << str(0, 1, 8);
  start(p);
  m.set_reg(0, 0x11223344);
  m.set_reg(1, kData);
  m.set_reg(2, 3);
  steps(4);
  EXPECT_EQ(word(kData), 0x44AA44AAu);
  EXPECT_EQ(word(kData + 4), 0x3344AAAAu);
  EXPECT_EQ(word(kData + 8), 0x11223344u);
}

TEST_F(InstructionTest, SpRelativeAccessAndAdjustment) {
  Program p(kCode);
  // SP drops to kStackTop - 16, so offset 12 addresses kStackTop - 4 and the SP-relative ADD
  // yields kStackTop - 8. The last instruction restores SP.
  p << sub_sp(16) << str_sp(0, 12) << ldr_sp(1, 12) << add_sp_rel(2, 8) << add_sp(16);
  start(p);
  m.set_reg(0, 0xCAFEF00D);
  steps(5);
  EXPECT_EQ(reg(1), 0xCAFEF00Du);
  EXPECT_EQ(word(kStackTop - 4), 0xCAFEF00Du);
  EXPECT_EQ(reg(2), kStackTop - 8);
  EXPECT_EQ(reg(vb::SP), kStackTop);
}

TEST_F(InstructionTest, PcRelativeAddressesAreWordAligned) {
  Program p(kCode);
  // The first NOP puts ADR at an address that is not a multiple of four, where the rounding
  // matters: without it r0 would be kCode + 10. The last NOP pads the code to eight bytes so that
  // the literals start on a word boundary.
  p << kNop << adr(0, 4) << ldr_lit(1, 0) << kNop;  // adr at kCode+2, ldr at kCode+4
  p.word(0x11111111);                               // kCode+8
  p.word(0x22222222);                               // kCode+12
  start(p);
  steps(3);
  EXPECT_EQ(reg(0), kCode + 8);      // Align(kCode+2+4, 4) + 4
  EXPECT_EQ(reg(1), 0x11111111u);    // Align(kCode+4+4, 4) + 0
}

TEST_F(InstructionTest, PushAndPopOrderRegistersByNumber) {
  Program p(kCode);
  // The mask selects r0, r2 and r7, and true adds LR. The MOVS instructions clear the three
  // registers so that their final values can only come from the POP.
  p << push(0b10000101, true) << movs(0, 0) << movs(2, 0) << movs(7, 0) << pop(0b10000101);
  start(p);
  m.set_reg(0, 10);
  m.set_reg(2, 12);
  m.set_reg(7, 17);
  m.set_reg(vb::LR, 0x1234);
  steps(1);
  EXPECT_EQ(reg(vb::SP), kStackTop - 16);
  EXPECT_EQ(word(kStackTop - 16), 10u);
  EXPECT_EQ(word(kStackTop - 12), 12u);
  EXPECT_EQ(word(kStackTop - 8), 17u);
  EXPECT_EQ(word(kStackTop - 4), 0x1234u);
  steps(4);
  EXPECT_EQ(reg(0), 10u);
  EXPECT_EQ(reg(2), 12u);
  EXPECT_EQ(reg(7), 17u);
  // The POP takes three of the four pushed words, so the slot that held LR remains on the stack.
  EXPECT_EQ(reg(vb::SP), kStackTop - 4);
}

TEST_F(InstructionTest, PopPcInterworksAndReturns) {
  Program p(kCode);
  unsigned target = p.label();
  p << pop(0b1, true) << kNop;
  p.bind(target);
  p << kNop;
  start(p);
  m.set_reg(vb::SP, kStackTop - 8);
  poke(kStackTop - 8, 7);
  // Bit 0 of a popped PC selects Thumb state and must be set; it does not become part of the
  // address, so execution continues at kCode + 4.
  poke(kStackTop - 4, (kCode + 4) | 1);
  steps(1);
  EXPECT_EQ(reg(0), 7u);
  EXPECT_EQ(reg(vb::PC), kCode + 4);
  EXPECT_EQ(reg(vb::SP), kStackTop);
}

TEST_F(InstructionTest, LoadMultipleWritesBackUnlessBaseIsLoaded) {
  poke(kData, 1);
  poke(kData + 4, 2);
  poke(kData + 8, 3);
  Program p(kCode);
  // The first list is r2 and r3 without its base. The second is r0, r1 and r2, which includes its
  // base r1, so r1 ends as the loaded 2 and not as kData + 12.
  p << ldm(0, 0b1100) << ldm(1, 0b0111);
  start(p);
  m.set_reg(0, kData);
  m.set_reg(1, kData);
  steps(1);
  EXPECT_EQ(reg(2), 1u);
  EXPECT_EQ(reg(3), 2u);
  EXPECT_EQ(reg(0), kData + 8);  // written back
  steps(1);
  EXPECT_EQ(reg(0), 1u);
  EXPECT_EQ(reg(1), 2u);  // loaded, not written back
  EXPECT_EQ(reg(2), 3u);
}

TEST_F(InstructionTest, StoreMultipleStoresBaseFirstAndWritesBack) {
  Program p(kCode);
  // The list is r1 and r3, so the base itself is stored, in the lowest slot.
  p << stm(1, 0b1010);
  start(p);
  m.set_reg(1, kData);
  m.set_reg(3, 33);
  steps(1);
  EXPECT_EQ(word(kData), kData);  // the base is the lowest register: its original value
  EXPECT_EQ(word(kData + 4), 33u);
  EXPECT_EQ(reg(1), kData + 8);
}

// --- Branches ---

TEST_F(InstructionTest, BranchWithLinkReachesFarForwardAndBack) {
  // The two BLs call each other's neighbourhood, covering a positive and a negative offset. The
  // helper takes the distance from the BL itself, and the int casts keep the backward distance
  // negative. BL is four bytes long, so each return address is the BL's address plus 4, with the
  // Thumb bit set.
  constexpr uint32_t kFar = 0x1F000;
  Program far(kFar);
  far << bl(int(kCode + 4) - int(kFar));  // back to kCode+4
  load(far);
  Program p(kCode);
  p << bl(int(kFar) - int(kCode)) << kNop;
  start(p);
  steps(1);
  EXPECT_EQ(reg(vb::PC), kFar);
  EXPECT_EQ(reg(vb::LR), (kCode + 4) | 1);
  steps(1);
  EXPECT_EQ(reg(vb::PC), kCode + 4);
  EXPECT_EQ(reg(vb::LR), (kFar + 4) | 1);
}

TEST_F(InstructionTest, BlxSetsLinkAndMovPcIgnoresBitZero) {
  Program p(kCode);
  // BLX is a single halfword, so the link points at the NOP, which is jumped over. BLX needs bit 0
  // set in its target to stay in Thumb state, while MOV to PC merely drops it: kCode + 0x41
  // becomes kCode + 0x40.
  p << blx(2) << kNop << mov(15, 3);
  start(p);
  m.set_reg(2, (kCode + 4) | 1);
  m.set_reg(3, kCode + 0x41);
  steps(1);
  EXPECT_EQ(reg(vb::LR), (kCode + 2) | 1);
  EXPECT_EQ(reg(vb::PC), kCode + 4);
  steps(1);
  EXPECT_EQ(reg(vb::PC), kCode + 0x40);
}

TEST_F(InstructionTest, AddToPcBranchesRelativeToInstructionPlusFour) {
  Program p(kCode);
  p << add_hi(15, 0);
  start(p);
  m.set_reg(0, 9);  // bit 0 is dropped
  steps(1);
  EXPECT_EQ(reg(vb::PC), kCode + 4 + 8);
}

// One flag pattern that satisfies the condition and one that doesn't. For conditions on several
// flags the pair is a sample, not every combination.
struct CondCase {
  Cond cond;
  uint32_t taken_flags, untaken_flags;
};

class ConditionTest : public InstructionTest, public ::testing::WithParamInterface<CondCase> {};

TEST_P(ConditionTest, TakenOnlyWhenConditionHolds) {
  for (bool taken : {true, false}) {
    // exec starts the program afresh for each pass, so the second branch is again at kCode. The
    // offset counts from the branch itself, and a branch not taken falls through to the next
    // halfword.
    exec({b_cond(GetParam().cond, 0x20)}, 0, 0, taken ? GetParam().taken_flags : GetParam().untaken_flags);
    EXPECT_EQ(reg(vb::PC), taken ? kCode + 0x20 : kCode + 2) << "cond " << GetParam().cond;
  }
}

// All fourteen conditions of B<c>. HI needs C set and Z clear, so adding Z stops it; GE needs N
// equal to V, so N | V takes it and N alone does not.
INSTANTIATE_TEST_SUITE_P(AllConditions, ConditionTest,
                         ::testing::Values(CondCase{EQ, Z, 0}, CondCase{NE, 0, Z}, CondCase{CS, C, 0},
                                           CondCase{CC, 0, C}, CondCase{MI, N, 0}, CondCase{PL, 0, N},
                                           CondCase{VS, V, 0}, CondCase{VC, 0, V},
                                           CondCase{HI, C, C | Z}, CondCase{LS, Z | C, C},
                                           CondCase{GE, N | V, N}, CondCase{LT, V, N | V},
                                           CondCase{GT, 0, Z}, CondCase{LE, N, N | V}));

TEST_F(InstructionTest, BackwardConditionalBranch) {
  // NE holds with all flags clear. Only the branch is stepped, so nothing has to be placed at its
  // target.
  exec({b_cond(NE, -8)}, 0, 0, 0);
  EXPECT_EQ(reg(vb::PC), kCode - 8);
}

// --- Special registers ---

TEST_F(InstructionTest, MsrControlSwitchesThreadModeToPsp) {
  Program p(kCode);
  // CONTROL = 2 selects PSP in thread mode, and the ISB makes the new stack pointer take effect
  // for the instructions after it. The PUSH then moves PSP down by 4 to kData + 0xFC and leaves
  // MSP alone.
  p << msr(PSP, 0) << msr(CONTROL, 1) << isb() << mrs(2, MSP) << mrs(3, CONTROL) << push(0b1);
  start(p);
  m.set_reg(0, kData + 0x100);
  m.set_reg(1, 2);
  steps(5);
  EXPECT_EQ(reg(vb::SP), kData + 0x100);
  EXPECT_EQ(reg(2), kStackTop);
  EXPECT_EQ(reg(3), 2u);
  steps(1);
  EXPECT_EQ(reg(vb::PSP), kData + 0xFC);
  EXPECT_EQ(reg(vb::MSP), kStackTop);
}

TEST_F(InstructionTest, MrsShowsFlagsAndExceptionButNotTheThumbBit) {
  Program p(kCode);
  p << mrs(0, XPSR) << mrs(1, EPSR) << mrs(2, APSR) << mrs(3, PRIMASK) << dsb() << dmb();
  start(p);
  // N and C plus the Thumb bit. MRS reads the Thumb bit as zero, so XPSR gives 0xA0000000 and EPSR
  // gives 0.
  m.set_reg(vb::XPSR, 0xA1000000);
  m.set_reg(vb::PRIMASK, 1);
  steps(6);
  EXPECT_EQ(reg(0), 0xA0000000u);
  EXPECT_EQ(reg(1), 0u);
  EXPECT_EQ(reg(2), 0xA0000000u);
  EXPECT_EQ(reg(3), 1u);
}

TEST_F(InstructionTest, MsrApsrWritesOnlyFlagsAndSpLowBitsStayClear) {
  Program p(kCode);
  p << msr(APSR, 0) << mov(13, 1) << msr(IPSR, 0);
  start(p);
  m.set_reg(0, 0xFFFFFFFF);
  m.set_reg(1, kData + 7);
  steps(3);
  // Writing all ones sets only the four flags; the leading F is NZCV and the 1 is the Thumb bit.
  // The write to IPSR is ignored, so the exception number stays 0.
  EXPECT_EQ(reg(vb::XPSR), 0xF1000000u);
  // SP ignores bits 1-0 of what is written, so kData + 7 becomes kData + 4.
  EXPECT_EQ(reg(vb::SP), kData + 4);
}

TEST_F(InstructionTest, CpsTogglesPrimask) {
  Program p(kCode);
  p << kCpsid << kCpsie;
  start(p);
  steps(1);
  EXPECT_EQ(reg(vb::PRIMASK), 1u);
  steps(1);
  EXPECT_EQ(reg(vb::PRIMASK), 0u);
}

TEST_F(InstructionTest, UnprivilegedThreadCannotMaskOrChangeControl) {
  Program p(kCode);
  // The first MSR still runs privileged and gives that up by setting nPRIV. From then on CPSID and
  // the writes to PRIMASK and CONTROL are ignored without a fault, so the thread cannot regain
  // privilege by clearing the bit.
  p << msr(CONTROL, 0) << kCpsid << msr(PRIMASK, 1) << msr(CONTROL, 2);
  start(p);
  m.set_reg(0, 1);  // nPRIV
  m.set_reg(1, 1);
  m.set_reg(2, 0);
  steps(4);
  EXPECT_EQ(reg(vb::PRIMASK), 0u);
  EXPECT_EQ(reg(vb::CONTROL), 1u);
}

}  // namespace
}  // namespace vbtest
