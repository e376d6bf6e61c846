// One line of report text, built in a fixed buffer and written through
// semihosting in one call. Text that does not fit is cut off.
#pragma once

#include <stdint.h>

namespace boardtest {

class TextLine {
 public:
  TextLine& text(const char* s);
  TextLine& decimal(uint64_t value);
  TextLine& signed_decimal(int64_t value);
  TextLine& hex(uint64_t value);
  // Writes the line (adding the newline) and starts a new one.
  void print();

 private:
  void put(char c);

  static constexpr unsigned kCapacity = 200;
  char buffer_[kCapacity + 2];  // room for '\n' and the terminator
  unsigned length_ = 0;
};

}  // namespace boardtest
