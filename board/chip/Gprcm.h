// The power, reset and clock-gate registers every peripheral repeats at +0x800:
// PWREN (key 0x26), RSTCTL (key 0xB1), CLKCFG (key 0xA9, only on blocks that
// have one) and STAT. A write with the wrong key changes nothing.
#pragma once

#include <cstdint>
#include <optional>

namespace vb {

class Gprcm {
 public:
  static constexpr uint32_t kPwren = 0x800, kRstctl = 0x804, kClkcfg = 0x808, kStat = 0x814;
  static constexpr uint32_t kPwrenKey = 0x26, kRstctlKey = 0xB1, kClkcfgKey = 0xA9;
  static constexpr uint32_t kResetSticky = 1u << 16;  // STAT.RESETSTKY

  // What a write asks of the block that owns these registers.
  enum class Effect { None, PowerChanged, Reset };

  // clkcfg_mask: the CLKCFG bits the block implements; 0 = no CLKCFG register.
  explicit Gprcm(uint32_t clkcfg_mask = 0) : clkcfg_mask_(clkcfg_mask) {}

  static bool owns(uint32_t offset) { return offset >= 0x800 && offset < 0x820; }
  std::optional<uint32_t> peek(uint32_t offset) const;
  std::optional<Effect> write(uint32_t offset, uint32_t value);  // nothing: no register

  bool powered() const { return powered_; }
  uint32_t clkcfg() const { return clkcfg_; }
  bool reset_sticky() const { return sticky_; }
  void power_on_reset() { powered_ = sticky_ = false, clkcfg_ = 0; }

 private:
  uint32_t clkcfg_mask_;
  bool powered_ = false;
  bool sticky_ = false;
  uint32_t clkcfg_ = 0;
};

}  // namespace vb
