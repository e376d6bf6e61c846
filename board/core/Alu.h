// Arithmetic and shift primitives of ARMv6-M with their carry and overflow.
#pragma once

#include <cstdint>

namespace vb::alu {

struct Result {
  uint32_t value;
  uint32_t carry;     // 0 or 1
  uint32_t overflow;  // 0 or 1; only meaningful for additions
};

// AddWithCarry(x, y, carry_in); subtraction is x + ~y + 1.
inline Result add_with_carry(uint32_t x, uint32_t y, uint32_t carry_in) {
  uint64_t wide = uint64_t(x) + y + carry_in;
  uint32_t value = uint32_t(wide);
  return {value, uint32_t(wide >> 32), ((x ^ value) & (y ^ value)) >> 31};
}

// Register-specified shifts use the bottom byte of the amount; an amount of
// zero leaves the value and the carry unchanged.
inline Result lsl(uint32_t x, uint32_t amount, uint32_t carry) {
  if (amount == 0) return {x, carry, 0};
  if (amount < 32) return {x << amount, (x >> (32 - amount)) & 1, 0};
  return {0, amount == 32 ? x & 1 : 0, 0};
}

inline Result lsr(uint32_t x, uint32_t amount, uint32_t carry) {
  if (amount == 0) return {x, carry, 0};
  if (amount < 32) return {x >> amount, (x >> (amount - 1)) & 1, 0};
  return {0, amount == 32 ? x >> 31 : 0, 0};
}

inline Result asr(uint32_t x, uint32_t amount, uint32_t carry) {
  if (amount == 0) return {x, carry, 0};
  if (amount < 32) return {uint32_t(int32_t(x) >> amount), (x >> (amount - 1)) & 1, 0};
  return {uint32_t(int32_t(x) >> 31), x >> 31, 0};
}

inline Result ror(uint32_t x, uint32_t amount, uint32_t carry) {
  if (amount == 0) return {x, carry, 0};
  unsigned r = amount & 31;
  uint32_t value = r == 0 ? x : (x >> r) | (x << (32 - r));
  return {value, value >> 31, 0};
}

inline uint32_t rev(uint32_t x) { return __builtin_bswap32(x); }
inline uint32_t rev16(uint32_t x) { return ((x & 0x00FF00FFu) << 8) | ((x >> 8) & 0x00FF00FFu); }
inline uint32_t revsh(uint32_t x) {
  return uint32_t(int32_t(int16_t(uint16_t(((x & 0xFF) << 8) | ((x >> 8) & 0xFF)))));
}

}  // namespace vb::alu
