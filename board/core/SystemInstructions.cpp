// MSR, MRS and the barriers: the 32-bit encodings other than BL (first halfword
// 0xF000-0xF7FF, second halfword with bits 15:14 = 10 and bit 12 = 0).
#include "core/Core.h"

namespace vb {

namespace {

enum : uint32_t {
  kSysApsrFirst = 0, kSysPsrLast = 7,  // APSR, IAPSR, EAPSR, XPSR, IPSR, EPSR, IEPSR
  kSysMsp = 8, kSysPsp = 9, kSysPrimask = 16, kSysControl = 20,
};

constexpr uint32_t kApsrMask = 0xF0000000u;

}  // namespace

void Core::set_apsr(uint32_t v) {
  n_src = v & 0x80000000u;
  z_src = (v & (1u << 30)) ? 0 : 1;
  c_flag = (v >> 29) & 1;
  v_flag = (v >> 28) & 1;
}

void Core::set_control(uint32_t v) {
  npriv = v & 1;
  if (ipsr == 0) select_stack(v & 2);  // SPSEL is writable in Thread mode only
}

// MRS reads 0 for the EPSR part and for unknown registers.
static uint32_t read_special(const Core& core, uint32_t sysm) {
  if (sysm <= kSysPsrLast) {
    uint32_t v = 0;
    if (sysm & 1) v |= core.ipsr;
    if (!(sysm & 4)) v |= core.apsr();
    return v;
  }
  switch (sysm) {
    case kSysMsp: return core.msp();
    case kSysPsp: return core.psp();
    case kSysPrimask: return core.primask;
    case kSysControl: return core.control();
    default: return 0;
  }
}

static void write_special(Core& core, uint32_t sysm, uint32_t v) {
  if (sysm <= kSysPsrLast) {
    if (!(sysm & 4)) core.set_apsr(v & kApsrMask);  // IPSR and EPSR ignore writes
    return;
  }
  if (!core.privileged()) return;
  switch (sysm) {
    case kSysMsp: core.set_msp(v); break;
    case kSysPsp: core.set_psp(v); break;
    case kSysPrimask:
      core.primask = v & 1;
      core.need_attention();
      break;
    case kSysControl: core.set_control(v); break;
  }
}

// SP or PC as the operand of MSR/MRS is UNPREDICTABLE; it is treated as UNDEFINED.
bool Core::execute_system(uint32_t first, uint32_t second) {
  if ((second & 0xD000) != 0x8000) return false;
  if ((first & 0xFFE0) == 0xF380) {  // MSR
    unsigned n = first & 0xF;
    if (n == 13 || n == 15) return false;
    write_special(*this, second & 0xFF, r[n]);
    return true;
  }
  if ((first & 0xFFE0) == 0xF3E0) {  // MRS
    unsigned d = (second >> 8) & 0xF;
    if (d == 13 || d == 15) return false;
    r[d] = read_special(*this, second & 0xFF);
    return true;
  }
  if ((first & 0xFFF0) == 0xF3B0) {  // DSB, DMB, ISB: nothing is buffered here
    unsigned op = (second >> 4) & 0xF;
    return op >= 4 && op <= 6;
  }
  return false;
}

}  // namespace vb
