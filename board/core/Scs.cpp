// The system control space at 0xE000E000: SysTick, NVIC and SCB registers.
//
// Modelled: the registers of a Cortex-M0+ with 32 interrupts. The NVIC words
// for interrupts 32 and up (ISER/ICER/ISPR/ICPR +4..+0x7C, IPR8 and up), ACTLR
// and the reserved SHPR1 read as zero and ignore writes, as the architecture
// specifies for unimplemented interrupts and reserved SCB words. Any other SCS
// address (MPU, debug registers, SHCSR) has no model and stops the run.
#include "core/Core.h"

namespace vb {

namespace {

enum : uint32_t {
  kActlr = 0x008,
  kSysTickCtrl = 0x010, kSysTickLoad = 0x014, kSysTickVal = 0x018, kSysTickCalib = 0x01C,
  kIser = 0x100, kIcer = 0x180, kIspr = 0x200, kIcpr = 0x280, kIpr = 0x400, kIprEnd = 0x420,
  kCpuid = 0xD00, kIcsr = 0xD04, kVtor = 0xD08, kAircr = 0xD0C, kScr = 0xD10, kCcr = 0xD14,
  kShpr1 = 0xD18, kShpr2 = 0xD1C, kShpr3 = 0xD20,
};

constexpr uint32_t kCpuidValue = 0x410CC601u;  // Cortex-M0+ r0p1
constexpr uint32_t kCcrValue = 0x208u;         // STKALIGN, UNALIGN_TRP
constexpr uint32_t kAircrRead = 0xFA050000u;
constexpr uint32_t kAircrKey = 0x05FAu, kSysResetReq = 1u << 2;
constexpr uint32_t kVtorMask = 0xFFFFFF00u;
constexpr uint32_t kScrMask = 0x16u;  // SLEEPONEXIT, SLEEPDEEP, SEVONPEND

enum : uint32_t {
  kNmiPendSet = 1u << 31, kPendSvSet = 1u << 28, kPendSvClr = 1u << 27,
  kPendStSet = 1u << 26, kPendStClr = 1u << 25, kIsrPending = 1u << 22,
};

bool reserved_word(uint32_t off) {
  bool nvic_bits = off >= kIser && off < 0x300;  // the words past the first of each bank
  bool nvic_priority = off >= kIprEnd && off < 0x4F0;
  return nvic_bits || nvic_priority || off == kActlr || off == kShpr1;
}

}  // namespace

uint32_t Core::icsr() const {
  uint32_t v = ipsr;
  if (auto best = exceptions.highest_pending(); best.number) v |= best.number << 12;
  if (exceptions.irq_pending()) v |= kIsrPending;
  if (exceptions.pending(exc::kSysTick)) v |= kPendStSet;
  if (exceptions.pending(exc::kPendSV)) v |= kPendSvSet;
  if (exceptions.pending(exc::kNmi)) v |= kNmiPendSet;
  return v;
}

void Core::write_icsr(uint32_t v) {
  if (v & kNmiPendSet) pend(exc::kNmi);
  if (v & kPendSvSet) pend(exc::kPendSV);
  else if (v & kPendSvClr) exceptions.clear_pending(exc::kPendSV);
  if (v & kPendStSet) pend(exc::kSysTick);
  else if (v & kPendStClr) exceptions.clear_pending(exc::kSysTick);
}

std::optional<uint32_t> Core::scs_read(uint32_t off, bool debug) {
  if (!debug) sync_systick();
  switch (off) {
    case kSysTickCtrl: return systick.ctrl(cycles, !debug);
    case kSysTickLoad: return systick.load();
    case kSysTickVal: return systick.value(cycles);
    case kSysTickCalib: return SysTickTimer::kCalib;
    case kIser: case kIcer: return exceptions.enabled_irqs();
    case kIspr: case kIcpr: return exceptions.pending_irqs();
    case kCpuid: return kCpuidValue;
    case kIcsr: return icsr();
    case kVtor: return vtor;
    case kAircr: return kAircrRead;
    case kScr: return scr;
    case kCcr: return kCcrValue;
    case kShpr2: return exceptions.shpr2();
    case kShpr3: return exceptions.shpr3();
  }
  if (off >= kIpr && off < kIprEnd) return exceptions.irq_priority_word((off - kIpr) / 4);
  if (reserved_word(off)) return 0;
  return std::nullopt;
}

bool Core::systick_write(uint32_t off, uint32_t v) {
  sync_systick();
  if (off == kSysTickCtrl) systick.write_ctrl(cycles, v);
  else if (off == kSysTickLoad) systick.write_load(cycles, v);
  else if (off == kSysTickVal) systick.write_value(cycles);
  need_attention();  // the next SysTick step may have moved
  return true;
}

bool Core::nvic_write(uint32_t off, uint32_t v) {
  switch (off) {
    case kIser: exceptions.enable_irqs(v); break;
    case kIcer: exceptions.disable_irqs(v); break;
    case kIspr:
      for (uint32_t m = v; m; m &= m - 1) pend(exc::kFirstIrq + __builtin_ctz(m));
      break;
    case kIcpr: exceptions.clear_pending_irqs(v); break;
    default: exceptions.set_irq_priority_word((off - kIpr) / 4, v); break;
  }
  need_attention();
  return true;
}

bool Core::scs_write(uint32_t off, uint32_t v) {
  switch (off) {
    case kSysTickCtrl: case kSysTickLoad: case kSysTickVal: return systick_write(off, v);
    case kSysTickCalib: case kCpuid: case kCcr: return true;  // read-only
    case kIser: case kIcer: case kIspr: case kIcpr: return nvic_write(off, v);
    case kIcsr: write_icsr(v); return true;
    case kVtor: vtor = v & kVtorMask; return true;
    case kAircr:
      if ((v >> 16) == kAircrKey && (v & kSysResetReq)) {
        reset_requested = true;
        need_attention();
      }
      return true;
    case kScr: scr = v & kScrMask; return true;
    case kShpr2: exceptions.set_shpr2(v); need_attention(); return true;
    case kShpr3: exceptions.set_shpr3(v); need_attention(); return true;
  }
  if (off >= kIpr && off < kIprEnd) return nvic_write(off, v);
  return reserved_word(off);
}

}  // namespace vb
