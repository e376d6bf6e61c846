// Register-block plumbing shared by every peripheral header: the typed
// accessor that makes `UART0->CTL0` a plain volatile access at a fixed
// address, and the layout check used next to every overlay struct.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hw {

// A peripheral instance: a constant object whose operator-> yields the
// overlay struct at `Base`. Folds to an absolute address; no storage, no macro.
template <typename Regs, std::uintptr_t Base>
struct Block {
  static constexpr std::uintptr_t address = Base;

  Regs* operator->() const noexcept { return reinterpret_cast<Regs*>(Base); }
  Regs& operator*() const noexcept { return *operator->(); }
  operator Regs*() const noexcept { return operator->(); }
};

}  // namespace hw

// Checks that `member` (which may name a nested register, e.g. CPU_INT.IIDX)
// sits at byte `offset` from the start of `type`.
#define HW_REG_AT(type, member, offset)                 \
  static_assert(offsetof(type, member) == (offset),     \
                #type "::" #member " is not at " #offset)
