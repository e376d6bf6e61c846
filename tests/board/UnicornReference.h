// Unicorn's Cortex-M0 (from Debian's libunicorn) as a reference core for the
// differential test: the same memory map, stepped one instruction at a time.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <string>

namespace vbtest {

class UnicornReference {
 public:
  UnicornReference();
  ~UnicornReference();
  UnicornReference(const UnicornReference&) = delete;
  UnicornReference& operator=(const UnicornReference&) = delete;

  bool ok() const { return uc_ != nullptr; }
  const std::string& error() const { return error_; }

  void write(uint32_t address, const void* data, size_t size);
  void read(uint32_t address, void* out, size_t size);
  // r0-r15 and the APSR flags (bits 31:28).
  void set_registers(const std::array<uint32_t, 16>& r, uint32_t apsr);
  std::array<uint32_t, 16> registers();
  uint32_t apsr();
  // Executes one instruction; false if Unicorn reported an error.
  bool step();

 private:
  uc_engine* uc_ = nullptr;
  std::string error_;
};

}  // namespace vbtest
