// Base of every memory-mapped chip model: the bus hands it byte, halfword and
// word accesses; the model sees whole 32-bit registers. A register the model does
// not implement stops the run with a diagnostic instead of reading a silent 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Machine.h"

namespace vb {

class RegisterBlock : public Peripheral {
 public:
  RegisterBlock(Machine& machine, uint32_t base, std::string name);

  uint32_t read(uint32_t offset, unsigned size) final;
  void write(uint32_t offset, uint32_t value, unsigned size) final;
  uint32_t peek(uint32_t offset, unsigned size) final;
  bool steady(uint32_t offset) final { return steady_word(offset & ~3u); }

  uint32_t base() const { return base_; }
  const std::string& name() const { return name_; }

 protected:
  // The register at a word offset without side effects; nothing if there is none.
  virtual std::optional<uint32_t> peek_word(uint32_t offset) = 0;
  // A CPU read; override where reading has side effects (IIDX, results).
  virtual std::optional<uint32_t> read_word(uint32_t offset) { return peek_word(offset); }
  // False if there is no register at this offset.
  virtual bool write_word(uint32_t offset, uint32_t value) = 0;
  // As Peripheral::steady, for the register at a word offset.
  virtual bool steady_word(uint32_t offset) {
    (void)offset;
    return false;
  }

  // Stops the run: the firmware relies on something this model does not do.
  void unsupported(uint32_t offset, const std::string& what);

  Machine& machine_;

 private:
  void stop_unmodelled(uint32_t offset, bool write);

  uint32_t base_;
  std::string name_;
};

}  // namespace vb
