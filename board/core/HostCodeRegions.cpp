// Regions of host code: executable memory mapped once per memory, which
// begins with the entry and exit code that every block's code runs between.
#include "core/HostCode.h"

#ifdef VB_HOST_CODE

#include <sys/mman.h>

namespace vb {

namespace {

using namespace host_code;

// Entry and exit code at the start of a region: enter(core, code) saves the
// host's callee-saved registers, keeps the core in rbx, loads the guest's
// registers, cycles and retired count and jumps to the code; the exit stores
// them back, restores the host's registers and returns eax/rax.
class EntryEmitter : public Xbyak::CodeGenerator {
 public:
  EntryEmitter(void* at, size_t size, const Layout& core) : Xbyak::CodeGenerator(size, at) {
    push(rbx), push(rbp), push(r12), push(r13), push(r14), push(r15);
    sub(rsp, 8);
    mov(rbx, rdi);
    mov(rax, rsi);
    for (unsigned g : kHostHeld) mov(host_register(g), dword[rbx + core.r + 4 * int(g)]);
    mov(kCycles, qword[rbx + core.cycles]);
    mov(kRetired, qword[rbx + core.instret]);
    jmp(rax);
    align(16);
    exit = getCurr();
    for (unsigned g : kHostHeld) mov(dword[rbx + core.r + 4 * int(g)], host_register(g));
    mov(qword[rbx + core.cycles], kCycles);
    mov(qword[rbx + core.instret], kRetired);
    add(rsp, 8);
    pop(r15), pop(r14), pop(r13), pop(r12), pop(rbp), pop(rbx);
    ret();
  }
  const uint8_t* exit;
};

}  // namespace

class CodeRegionSetup {
 public:
  static bool map(CodeRegion& region, const host_code::Layout& core) {
    void* memory = mmap(nullptr, region.size_, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    region.base_ = static_cast<uint8_t*>(memory);
    EntryEmitter entry(region.base_, 512, core);
    region.enter_ = reinterpret_cast<uintptr_t (*)(Core*, const uint8_t*)>(region.base_);
    region.exit_ = entry.exit;
    region.entry_bytes_ = (entry.getSize() + 15) & ~size_t(15);
    region.used_ = region.entry_bytes_;
    return true;
  }
};

CodeRegion::~CodeRegion() {
  if (base_) munmap(base_, size_);
}

bool CodeRegion::ready(const Core& core) { return base_ || CodeRegionSetup::map(*this, host_code::Layout(core)); }

}  // namespace vb

#else  // no host code here: a region is never mapped

namespace vb {

CodeRegion::~CodeRegion() = default;
bool CodeRegion::ready(const Core&) { return false; }

}  // namespace vb

#endif
