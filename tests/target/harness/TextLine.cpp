/*
 * Every append goes through put, which drops characters once the buffer holds kCapacity, leaving
 * print its two spare bytes.
 */
#include "TextLine.h"

#include "Semihost.h"

namespace boardtest {

void TextLine::put(char c) {
  if (length_ < kCapacity) buffer_[length_++] = c;
}

TextLine& TextLine::text(const char* s) {
  while (*s) put(*s++);
  return *this;
}

TextLine& TextLine::decimal(uint64_t value) {
  // The largest uint64_t has 20 digits; they come out lowest first, so they are written backwards.
  char digits[20];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (count) put(digits[--count]);
  return *this;
}

TextLine& TextLine::signed_decimal(int64_t value) {
  if (value >= 0) return decimal(static_cast<uint64_t>(value));
  put('-');
  // Negating as unsigned also handles INT64_MIN, whose magnitude 2^63 does not fit int64_t.
  return decimal(0 - static_cast<uint64_t>(value));
}

TextLine& TextLine::hex(uint64_t value) {
  text("0x");
  bool started = false;
  for (int shift = 60; shift >= 0; shift -= 4) {
    const unsigned nibble = (value >> shift) & 0xF;
    // Skips leading zeros, but shift 0 always prints, so zero gives 0x0.
    started = started || nibble != 0 || shift == 0;
    if (started) put("0123456789abcdef"[nibble]);
  }
  return *this;
}

void TextLine::print() {
  buffer_[length_++] = '\n';
  buffer_[length_] = '\0';
  semihost::write(buffer_);
  length_ = 0;
}

}  // namespace boardtest
