// Host code of one block: its layout, entry points and instructions in turn
// (the operations, and what they share, in the other Emit*.cpp).
#include "core/BlockEmitter.h"

#ifdef VB_HOST_CODE

#include <utility>

namespace vb::host_code {

BlockEmitter::BlockEmitter(const Core& core, const TranslatedBlock& block, CodeRegion& region, bool versioned,
                           const FlashEntry* version)
    : Xbyak::CodeGenerator(region.free_bytes(), region.free_space()),
      block_(block),
      at_(core),
      path_(core.flash_lines.path()),
      timed_(core.flash_timed),
      exit_(region.exit_code()),
      code_by_address_(core.translations->code_by_address()),
      region_generation_(region.generation_counter()),
      generation_(region.generation()),
      in_flash_(block.start < kFlashSize),
      versioned_(versioned),
      general_(block.general),
      general_insns_(block.general_insns) {
  if (version) {
    version_ = *version;
    stored_cache_ = version->cache;
    pending_.cache = version->cache;
  }
}

// The block's code and its entry points (drawn in README.md, under versions):
// a version's test of the state at entry, or in a versioned block's own code
// the jump through the slot of its first version and the count of entries;
// then the deadline test and the instructions, and the code out of line.
EmittedBlock BlockEmitter::emit() {
  find_live_flags();
  Xbyak::Label not_entered, other_state, start, next, counted, hot;
  L(start);
  if (version_) test_entry(other_state);
  else if (versioned_) jmp(qword[rip + next]);
  if (versioned_) {  // entered from the versions often enough, the block's own code asks for one
    L(counted);
    mov(rax, reinterpret_cast<uintptr_t>(&block_.hot_count));  // not next to code: a store there stalls the host
    sub(dword[rax], 1);
    jz(hot, T_NEAR);
  }
  L(entry_);
  lea(rax, ptr[kCycles + int32_t(block_.prefix_worst)]);
  cmp(rax, qword[rbx + at_.deadline]);
  jae(not_entered, T_NEAR);
  L(body_);
  HostFlags flags = HostFlags::None;
  for (index_ = 0; index_ < block_.insns.size(); ++index_) flags = instruction(block_.insns[index_], flags);
  L(not_entered);
  mov(dword[rbx + at_.pc], block_.start);
  mov(eax, uint32_t(kExitNotEntered));
  jmp(exit_, T_NEAR);
  if (version_) {
    L(other_state);
    jmp(qword[rip + next]);
  } else if (versioned_) {
    L(hot);
    mov(dword[rbx + at_.pc], block_.start);
    mov(eax, uint32_t(kExitNewVersion));
    jmp(exit_, T_NEAR);
  }
  for (size_t i = 0; i < cold_.size(); ++i) {  // a stub may add stubs of its own
    const auto stub = cold_[i];
    stub();
  }
  EmittedBlock emitted{start.getAddress(), (versioned_ ? counted : entry_).getAddress(), entry_.getAddress(),
                       nullptr, std::move(starts_)};
  if (version_ || versioned_) {
    align(8);
    L(next);
    if (version_) dq(reinterpret_cast<uintptr_t>(general_));
    else putL(counted);
    emitted.next = reinterpret_cast<const uint8_t**>(const_cast<uint8_t*>(next.getAddress()));
  }
  return emitted;
}

// One instruction: N and Z held in a register that it may write go to memory
// first, unless it sets them again before anything can read them; returns
// what the host flags now mean.
HostFlags BlockEmitter::instruction(const TranslatedInsn& x, HostFlags flags) {
  if (pending_.nz && writes_nz_source(x)) {
    const FlagUse use = flag_use(x);
    if (use.sets & kNZ && !use.may_leave) {
      pending_.nz.reset();  // set again here before anything can read them
    } else {
      flush_nz();
      flags = HostFlags::None;
    }
  }
  if (versioned_) starts_.push_back(getCurr());
  deopt_.reset();
  to_general_.reset();
  after_.reset();
  flags = operation(x, flags);
  if (after_) L(*after_);
  return flags;
}

// A label at the end of the instruction being emitted, for code out of line to come back to.
std::shared_ptr<Xbyak::Label> BlockEmitter::end_of_instruction() {
  if (!after_) after_ = std::make_shared<Xbyak::Label>();
  return after_;
}

EmittedBlock emit_block(const Core& core, const TranslatedBlock& block, CodeRegion& region, bool versioned,
                        const FlashEntry* version) {
  BlockEmitter emitter(core, block, region, versioned, version);
  EmittedBlock emitted = emitter.emit();
  region.take(emitter.getSize());
  return emitted;
}

}  // namespace vb::host_code

#endif
