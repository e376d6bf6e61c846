// The decode table against the UNDEFINED ranges of the ARMv6-M timing table,
// over every first halfword.
#include <gtest/gtest.h>

#include "core/Decoder.h"

namespace vbtest {
namespace {

bool undefined_per_table(uint16_t h) {
  unsigned top = h >> 8;
  if (top == 0xB1 || top == 0xB3 || top == 0xB9 || top == 0xBB) return true;  // CBZ, CBNZ
  if (top == 0xB6) return h != 0xB662 && h != 0xB672;                         // only CPSIE/CPSID i
  if (top == 0xB7 || top == 0xB8 || top == 0xDE) return true;                 // holes, UDF
  if (h >= 0xBA80 && h <= 0xBABF) return true;
  if (top == 0xBF) return (h & 0xF) != 0;                                     // IT
  if (h >= 0xE800 && (h < 0xF000 || h >= 0xF800)) return true;               // 32-bit, not BL/MSR/MRS
  bool list_op = top == 0xB4 || top == 0xBC || (h >= 0xC000 && h < 0xD000);
  return list_op && (h & 0xFF) == 0;                                          // empty register list
}

TEST(DecoderTest, UndefinedExactlyWhereTheTableSays) {
  unsigned mismatches = 0;
  for (unsigned h = 0; h < 0x10000; ++h) {
    bool undefined = vb::decode(uint16_t(h)) == vb::Op::UNDEFINED;
    if (undefined != undefined_per_table(uint16_t(h)) && ++mismatches <= 5)
      ADD_FAILURE() << std::hex << "0x" << h << (undefined ? " decodes as UNDEFINED" : " decodes as valid");
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace vbtest
