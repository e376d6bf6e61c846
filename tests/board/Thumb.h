// A tiny Thumb assembler for the board's tests: one encoder per instruction
// form of ARMv6-M and a program builder with labels for branches.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <vector>

namespace thumb {

using u16 = uint16_t;

// The order is the encoding: b_cond puts the value in bits 8-11, EQ being 0 and LE 13. Values 14
// and 15 in that field are UDF and SVC. Program also relies on conditions being non-negative to
// tell them from its other fixup kinds.
enum Cond : unsigned { EQ, NE, CS, CC, MI, PL, VS, VC, HI, LS, GE, LT, GT, LE };
enum Sysm : unsigned { APSR = 0, IAPSR = 1, EAPSR = 2, XPSR = 3, IPSR = 5, EPSR = 6, IEPSR = 7,
                       MSP = 8, PSP = 9, PRIMASK = 16, CONTROL = 20 };

// An encoding as a halfword.
inline u16 half(unsigned v) { return u16(v); }

// Shifts, add and subtract.
inline u16 lsls(unsigned rd, unsigned rm, unsigned imm5) { return half(0x0000 | imm5 << 6 | rm << 3 | rd); }
// In LSRS and ASRS a field of 0 means a shift by 32, so the mask lets callers pass 1 to 32:
// lsrs(0, 1, 32) encodes as 0x0808.
inline u16 lsrs(unsigned rd, unsigned rm, unsigned imm5) { return half(0x0800 | (imm5 & 31) << 6 | rm << 3 | rd); }
inline u16 asrs(unsigned rd, unsigned rm, unsigned imm5) { return half(0x1000 | (imm5 & 31) << 6 | rm << 3 | rd); }
inline u16 adds(unsigned rd, unsigned rn, unsigned rm) { return half(0x1800 | rm << 6 | rn << 3 | rd); }
inline u16 subs(unsigned rd, unsigned rn, unsigned rm) { return half(0x1A00 | rm << 6 | rn << 3 | rd); }
inline u16 adds_i3(unsigned rd, unsigned rn, unsigned imm3) { return half(0x1C00 | imm3 << 6 | rn << 3 | rd); }
inline u16 subs_i3(unsigned rd, unsigned rn, unsigned imm3) { return half(0x1E00 | imm3 << 6 | rn << 3 | rd); }
// Operands are ORed in unmasked, so callers must keep them within their fields: movs(0, 256) would
// give 0x2100, which is MOVS r1, #0.
inline u16 movs(unsigned rd, unsigned imm8) { return half(0x2000 | rd << 8 | imm8); }
inline u16 cmp_i(unsigned rn, unsigned imm8) { return half(0x2800 | rn << 8 | imm8); }
inline u16 adds_i8(unsigned rdn, unsigned imm8) { return half(0x3000 | rdn << 8 | imm8); }
inline u16 subs_i8(unsigned rdn, unsigned imm8) { return half(0x3800 | rdn << 8 | imm8); }

// Data processing on low registers: op Rdn, Rm.
enum DataOp : unsigned { AND, EOR, LSL, LSR, ASR, ADC, SBC, ROR, TST, RSB, CMP, CMN, ORR, MUL, BIC, MVN };
// op is the 4-bit opcode itself, so the enumerators must keep their order: dp(MUL, 1, 2) is 0x4000
// | 13 << 6 | 2 << 3 | 1, or 0x4351.
inline u16 dp(DataOp op, unsigned rdn, unsigned rm) { return half(0x4000 | op << 6 | rm << 3 | rdn); }
inline u16 negs(unsigned rd, unsigned rn) { return dp(RSB, rd, rn); }
inline u16 muls(unsigned rdm, unsigned rn) { return dp(MUL, rdm, rn); }

// High registers.
inline u16 add_hi(unsigned rdn, unsigned rm) { return half(0x4400 | (rdn & 8) << 4 | rm << 3 | (rdn & 7)); }
inline u16 cmp_hi(unsigned rn, unsigned rm) { return half(0x4500 | (rn & 8) << 4 | rm << 3 | (rn & 7)); }
// Bit 3 of the destination goes to bit 7, apart from its low three bits, while rm keeps its four
// bits together: mov(8, 1) is 0x4688.
inline u16 mov(unsigned rd, unsigned rm) { return half(0x4600 | (rd & 8) << 4 | rm << 3 | (rd & 7)); }
inline u16 bx(unsigned rm) { return half(0x4700 | rm << 3); }
inline u16 blx(unsigned rm) { return half(0x4780 | rm << 3); }

// Loads and stores; immediate offsets are in bytes.
inline u16 ldr_lit(unsigned rt, unsigned offset) { return half(0x4800 | rt << 8 | offset / 4); }
enum RegForm : unsigned { STR_R, STRH_R, STRB_R, LDRSB_R, LDR_R, LDRH_R, LDRB_R, LDRSH_R };
inline u16 ls_reg(RegForm op, unsigned rt, unsigned rn, unsigned rm) {
  return half(0x5000 | op << 9 | rm << 6 | rn << 3 | rt);
}
// The field holds the offset in words and the division drops any remainder, so off must be a
// multiple of 4 up to 124. The halfword forms scale by 2, up to 62, and the byte forms take 0 to
// 31 as it is.
inline u16 str(unsigned rt, unsigned rn, unsigned off) { return half(0x6000 | (off / 4) << 6 | rn << 3 | rt); }
inline u16 ldr(unsigned rt, unsigned rn, unsigned off) { return half(0x6800 | (off / 4) << 6 | rn << 3 | rt); }
inline u16 strb(unsigned rt, unsigned rn, unsigned off) { return half(0x7000 | off << 6 | rn << 3 | rt); }
inline u16 ldrb(unsigned rt, unsigned rn, unsigned off) { return half(0x7800 | off << 6 | rn << 3 | rt); }
inline u16 strh(unsigned rt, unsigned rn, unsigned off) { return half(0x8000 | (off / 2) << 6 | rn << 3 | rt); }
inline u16 ldrh(unsigned rt, unsigned rn, unsigned off) { return half(0x8800 | (off / 2) << 6 | rn << 3 | rt); }
inline u16 str_sp(unsigned rt, unsigned off) { return half(0x9000 | rt << 8 | off / 4); }
inline u16 ldr_sp(unsigned rt, unsigned off) { return half(0x9800 | rt << 8 | off / 4); }
inline u16 adr(unsigned rd, unsigned off) { return half(0xA000 | rd << 8 | off / 4); }
inline u16 add_sp_rel(unsigned rd, unsigned off) { return half(0xA800 | rd << 8 | off / 4); }
// The field has 7 bits, so off goes up to 508; 512 would set bit 7, which is what tells sub_sp
// from add_sp.
inline u16 add_sp(unsigned off) { return half(0xB000 | off / 4); }
inline u16 sub_sp(unsigned off) { return half(0xB080 | off / 4); }

// Extend and reverse: op Rd, Rm.
inline u16 sxth(unsigned rd, unsigned rm) { return half(0xB200 | rm << 3 | rd); }
inline u16 sxtb(unsigned rd, unsigned rm) { return half(0xB240 | rm << 3 | rd); }
inline u16 uxth(unsigned rd, unsigned rm) { return half(0xB280 | rm << 3 | rd); }
inline u16 uxtb(unsigned rd, unsigned rm) { return half(0xB2C0 | rm << 3 | rd); }
inline u16 rev(unsigned rd, unsigned rm) { return half(0xBA00 | rm << 3 | rd); }
inline u16 rev16(unsigned rd, unsigned rm) { return half(0xBA40 | rm << 3 | rd); }
inline u16 revsh(unsigned rd, unsigned rm) { return half(0xBAC0 | rm << 3 | rd); }

// Register lists are bit masks of r0-r7.
inline u16 push(unsigned list, bool lr = false) { return half(0xB400 | (lr ? 0x100 : 0) | list); }
inline u16 pop(unsigned list, bool pc = false) { return half(0xBC00 | (pc ? 0x100 : 0) | list); }
inline u16 stm(unsigned rn, unsigned list) { return half(0xC000 | rn << 8 | list); }
inline u16 ldm(unsigned rn, unsigned list) { return half(0xC800 | rn << 8 | list); }

// System.
constexpr u16 kCpsie = 0xB662, kCpsid = 0xB672, kNop = 0xBF00, kYield = 0xBF10, kWfe = 0xBF20,
              kWfi = 0xBF30, kSev = 0xBF40;
inline u16 bkpt(unsigned imm) { return half(0xBE00 | imm); }
inline u16 svc(unsigned imm) { return half(0xDF00 | imm); }
inline u16 udf(unsigned imm) { return half(0xDE00 | imm); }

// Branches; offsets are from the branch instruction's address.
inline u16 b_cond(Cond c, int offset) { return half(0xD000 | c << 8 | (((offset - 4) >> 1) & 0xFF)); }
// The PC reads as the branch's address plus 4, hence the subtraction, and the field counts
// halfwords. b(0) gives -2, masked to 0x7FE, so 0xE7FE branches to itself. The reach is -2044 to
// 2050 bytes, against -252 to 258 for b_cond.
inline u16 b(int offset) { return half(0xE000 | (((offset - 4) >> 1) & 0x7FF)); }
inline std::vector<u16> bl(int offset) {
  uint32_t imm = uint32_t(offset - 4) >> 1;
  unsigned s = (imm >> 23) & 1, i1 = (imm >> 22) & 1, i2 = (imm >> 21) & 1;
  // J1 and J2 hold I1 and I2 inverted and then XORed with the sign, so a short branch either way
  // has both set: bl(4) is F000 F800 and bl(0) is F7FF FFFE.
  unsigned j1 = (i1 ^ 1) ^ s, j2 = (i2 ^ 1) ^ s;
  return {half(0xF000 | s << 10 | ((imm >> 11) & 0x3FF)), half(0xD000 | j1 << 13 | j2 << 11 | (imm & 0x7FF))};
}
inline std::vector<u16> msr(Sysm sysm, unsigned rn) { return {half(0xF380 | rn), half(0x8800 | sysm)}; }
inline std::vector<u16> mrs(unsigned rd, Sysm sysm) { return {0xF3EF, half(0x8000 | rd << 8 | sysm)}; }
inline std::vector<u16> dsb() { return {0xF3BF, 0x8F4F}; }
inline std::vector<u16> dmb() { return {0xF3BF, 0x8F5F}; }
inline std::vector<u16> isb() { return {0xF3BF, 0x8F6F}; }

// A program at a fixed origin; labels resolve branch offsets when finished.
class Program {
 public:
  explicit Program(uint32_t origin) : origin_(origin) {}

  uint32_t origin() const { return origin_; }
  uint32_t here() const { return origin_ + 2 * uint32_t(code_.size()); }
  Program& operator<<(u16 h) { code_.push_back(h); return *this; }
  Program& operator<<(const std::vector<u16>& hs) {
    code_.insert(code_.end(), hs.begin(), hs.end());
    return *this;
  }
  // The low halfword comes first, as a little-endian load expects. Nothing aligns the word here:
  // call align4 first where an LDR literal will read it.
  void word(uint32_t w) { code_.push_back(u16(w)); code_.push_back(u16(w >> 16)); }
  void align4() { if (here() & 2) code_.push_back(kNop); }

  // Labels: `bind` marks the current address; branches may refer to it before or after.
  unsigned label() { labels_.push_back(0); return unsigned(labels_.size() - 1); }
  void bind(unsigned l) { labels_[l] = here(); }
  uint32_t address(unsigned l) const { return labels_[l]; }
  // The zero halfword holds the branch's place, so that here() and later labels are already right;
  // finish() writes the real encoding over it.
  void b_to(Cond c, unsigned l) { fixups_.push_back({code_.size(), l, int(c)}); code_.push_back(0); }
  void b_to(unsigned l) { fixups_.push_back({code_.size(), l, kAlways}); code_.push_back(0); }
  void bl_to(unsigned l) { fixups_.push_back({code_.size(), l, kLink}); code_.push_back(0); code_.push_back(0); }
  // LDR Rt, [PC, #imm] of the word at label `l` (word-aligned, at most 1020 bytes on).
  void ldr_to(unsigned rt, unsigned l) {
    // The placeholder below already carries rt, which finish() reads back from bits 8-10, because
    // a Fixup does not record the register.
    fixups_.push_back({code_.size(), l, kLiteral});
    code_.push_back(ldr_lit(rt, 0));
  }

  // Resolves the fixups in place. A second call rewrites the same encodings, so one program can be
  // loaded into several machines. The returned reference is to the program's own code and must not
  // outlive the Program.
  const std::vector<u16>& finish() {
    for (const auto& fx : fixups_) {
      int offset = int(labels_[fx.label]) - int(origin_ + 2 * fx.index);
      if (fx.kind == kLiteral) {
        // LDR literal counts from its own address plus 4, rounded down to a word. At 0x1002 the
        // base is 0x1004, so a label at 0x1008 gives an offset of 4.
        const uint32_t from = (origin_ + 2 * uint32_t(fx.index) + 4) & ~3u;
        if (labels_[fx.label] % 4 || labels_[fx.label] < from || labels_[fx.label] - from > 1020)
          throw std::logic_error("literal out of reach of its LDR");
        code_[fx.index] = ldr_lit(code_[fx.index] >> 8 & 7, labels_[fx.label] - from);
      } else if (fx.kind == kLink) {
        auto hs = bl(offset);
        code_[fx.index] = hs[0];
        code_[fx.index + 1] = hs[1];
      } else {
        code_[fx.index] = fx.kind == kAlways ? b(offset) : b_cond(Cond(fx.kind), offset);
      }
    }
    return code_;
  }

 private:
  static constexpr int kAlways = -1, kLink = -2, kLiteral = -3;
  struct Fixup { size_t index; unsigned label; int kind; };
  uint32_t origin_;
  std::vector<u16> code_;
  std::vector<uint32_t> labels_;
  std::vector<Fixup> fixups_;
};

}  // namespace thumb
