// The bus behind the inline SRAM/flash fast paths: peripherals, the system
// control space, the factory words, bus errors and missing models; the
// debugger's side-effect-free access; and the program's memory as host
// services reach it for the program.
//
// Which addresses do what:
//  - flash (0..128 KiB) and SRAM (0x20200000..+32 KiB): memory; CPU stores to flash fault;
//  - a mapped peripheral: its model;
//  - the rest of the code and SRAM regions, 0x60000000-0xDFFFFFFF and everything
//    above the PPB: no memory on this chip, a bus error (HardFault) as on silicon;
//  - unmapped addresses in the peripheral region (0x40000000-0x5FFFFFFF) and in
//    the PPB outside the modelled SCS registers: a model is missing; the run stops.
#include "core/Core.h"
#include "core/Diagnostics.h"
#include "core/FactoryWords.h"

namespace vb {

namespace {

bool in_scs(uint32_t a) { return a - memmap::kScsBase < memmap::kScsSize; }
bool in_factory(uint32_t a) { return a - memmap::kFactoryBase < memmap::kFactoryPageSize; }

// Addresses where the chip has something that the board does not model.
bool needs_a_model(uint32_t a) {
  return (a >= memmap::kPeripheralBase && a < memmap::kPeripheralEnd) ||
         (a >= memmap::kPpbBase && a < memmap::kPpbEnd);
}

std::string access_text(uint32_t a, unsigned size, bool write) {
  return std::string(write ? "write" : "read") + " of " + std::to_string(size) + " byte" +
         (size == 1 ? "" : "s") + " at " + hex32(a);
}

uint32_t extract(uint32_t word, uint32_t a, unsigned size) {
  uint32_t v = word >> (8 * (a & 3));
  return size == 4 ? v : v & ((1u << (8 * size)) - 1);
}

}  // namespace

// A new read path takes effect from the next instruction, its buffers empty;
// the interpreter is left so that the next block runs with or without timing.
void Core::apply_flash_timing() {
  FlashReadPath path = chip_flash_path;
  if (flash_timing == FlashTiming::ZeroWait) path.wait_states = 0;
  flash_lines.configure(path);
  flash_timed = path.wait_states != 0;
  fetch_line = FlashLines::kNoLine;
  drop_translations();  // blocks enter flash lines only when timed
  break_block();
}

bool Core::stop_unmapped(uint32_t a, unsigned size, bool write) {
  const char* why = in_scs(a) && size != 4 ? ": SCS registers take word accesses only\n"
                                           : ": no model answers there\n";
  request_stop(Stop::Unmapped, a,
               "unmapped " + access_text(a, size, write) + " by the instruction at PC " + hex32(pc) +
                   why + describe_registers());
  return false;
}

bool Core::bus_fault(const char* what, uint32_t a, unsigned size, bool write) {
  fault(what + access_text(a, size, write));
  return false;
}

bool Core::read_slow(uint32_t a, unsigned size, uint32_t& out) {
  if (auto* slot = peripherals.find(a)) {
    if (checking_reads && !slot->device->steady(a - slot->base)) reads_steady = false;
    out = slot->device->read(a - slot->base, size);
    cycles += timing::kPeripheralWait;
    return true;
  }
  out = 0;
  if (memmap::in_flash(a)) {
    std::memcpy(&out, flash + a, size);
    return true;
  }
  if (memmap::in_sram(a)) {
    std::memcpy(&out, sram + (a - kSramBase), size);
    return true;
  }
  if (in_scs(a) && size == 4) {
    if (checking_reads) reads_steady = false;  // SysTick's count runs by itself
    if (!privileged()) return bus_fault("unprivileged ", a, size, false);
    if (auto v = scs_read(a - memmap::kScsBase, false)) {
      out = *v;
      return true;
    }
  }
  if (in_factory(a)) {
    if (auto word = factory_word((a - memmap::kFactoryBase) & ~3u)) {
      out = extract(*word, a, size);
      return true;
    }
  }
  if (needs_a_model(a)) return stop_unmapped(a, size, false);
  return bus_fault("bus error: ", a, size, false);
}

bool Core::write_slow(uint32_t a, unsigned size, uint32_t v) {
  if (auto* slot = peripherals.find(a)) {
    slot->device->write(a - slot->base, v, size);
    cycles += timing::kPeripheralWait;
    return true;
  }
  if (memmap::in_flash(a)) return bus_fault("bus error: store to flash, ", a, size, true);
  if (memmap::in_sram(a)) {
    std::memcpy(sram + (a - kSramBase), &v, size);
    return true;
  }
  if (in_scs(a) && size == 4) {
    if (!privileged()) return bus_fault("unprivileged ", a, size, true);
    if (scs_write(a - memmap::kScsBase, v)) return true;
  }
  if (in_factory(a)) return bus_fault("bus error: store to the factory region, ", a, size, true);
  if (needs_a_model(a)) return stop_unmapped(a, size, true);
  return bus_fault("bus error: ", a, size, true);
}

bool Core::load(uint32_t address, const void* data, size_t size) {
  uint64_t end = uint64_t(address) + size;
  memory_written(address, size);
  if (end <= kFlashSize) {
    std::memcpy(flash + address, data, size);
    return true;
  }
  if (address >= kSramBase && end <= uint64_t(kSramBase) + kSramSize) {
    std::memcpy(sram + (address - kSramBase), data, size);
    return true;
  }
  return false;
}

// --- Debugger access ---

std::optional<uint32_t> Core::debug_word(uint32_t a) {
  if (auto* slot = peripherals.find(a)) return slot->device->peek(a - slot->base, 4);
  if (in_scs(a)) return scs_read(a - memmap::kScsBase, true);
  if (in_factory(a)) return factory_word(a - memmap::kFactoryBase);
  return std::nullopt;
}

// The flash or SRAM bytes from `a` on, at most `max` and not past the end of
// that memory; empty when `a` is in neither.
std::span<uint8_t> Core::memory_from(uint32_t a, size_t max) {
  if (memmap::in_flash(a)) return {flash + a, std::min<size_t>(max, kFlashSize - a)};
  if (memmap::in_sram(a)) return {sram + (a - kSramBase), std::min<size_t>(max, kSramSize - (a - kSramBase))};
  return {};
}

bool Core::debug_read(uint32_t address, void* out, size_t size) {
  auto* dst = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < size;) {
    uint32_t a = address + uint32_t(i);
    if (const std::span<uint8_t> memory = memory_from(a, size - i); !memory.empty()) {
      std::memcpy(dst + i, memory.data(), memory.size());
      i += memory.size();
      continue;
    }
    auto word = debug_word(a & ~3u);
    if (!word) return false;
    for (; i < size && ((address + i) & ~3u) == (a & ~3u); ++i)
      dst[i] = uint8_t(*word >> (8 * ((address + i) & 3)));
  }
  return true;
}

bool Core::debug_store(uint32_t a, uint32_t value, unsigned size) {
  if (auto* slot = peripherals.find(a)) {
    slot->device->write(a - slot->base, value, size);
    return true;
  }
  if (in_scs(a)) {  // word registers: merge the bytes into the current value
    uint32_t word_addr = a & ~3u;
    auto old = scs_read(word_addr - memmap::kScsBase, true);
    if (!old) return false;
    unsigned shift = 8 * (a & 3);
    uint32_t mask = (size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1) << shift;
    return scs_write(word_addr - memmap::kScsBase, (*old & ~mask) | ((value << shift) & mask));
  }
  return false;
}

bool Core::debug_write(uint32_t address, const void* data, size_t size) {
  auto* src = static_cast<const uint8_t*>(data);
  memory_written(address, size);
  for (size_t i = 0; i < size;) {
    uint32_t a = address + uint32_t(i);
    if (const std::span<uint8_t> memory = memory_from(a, size - i); !memory.empty()) {
      std::memcpy(memory.data(), src + i, memory.size());
      i += memory.size();
      continue;
    }
    if ((a & 3) == 0 && size - i >= 4) {
      uint32_t word;
      std::memcpy(&word, src + i, 4);
      if (!debug_store(a, word, 4)) return false;
      i += 4;
    } else {
      if (!debug_store(a, src[i], 1)) return false;
      ++i;
    }
  }
  return true;
}

// --- The program's own rights, for the host services it calls ---

// Where `size` bytes from `address` lie, all in flash (reads only) or all in
// SRAM; null otherwise, the sums kept from wrapping round 2^32.
uint8_t* Core::program_memory(uint32_t address, size_t size, bool write) {
  if (!write && memmap::in_flash(address) && size <= kFlashSize - address) return flash + address;
  if (memmap::in_sram(address) && size <= kSramSize - (address - kSramBase)) return sram + (address - kSramBase);
  return nullptr;
}

bool Core::program_read(uint32_t address, void* out, size_t size) {
  const uint8_t* memory = program_memory(address, size, false);
  if (!memory) return false;
  std::memcpy(out, memory, size);
  return true;
}

bool Core::program_write(uint32_t address, const void* data, size_t size) {
  uint8_t* memory = program_memory(address, size, true);
  if (!memory) return false;
  memory_written(address, size);
  std::memcpy(memory, data, size);
  return true;
}

void Core::set_breakpoint(uint32_t address, bool enabled) {
  uint8_t* flag = nullptr;
  if (memmap::in_flash(address)) flag = &flash_breaks[address / 2];
  else if (memmap::in_sram(address)) flag = &sram_breaks[(address - kSramBase) / 2];
  if (!flag || bool(*flag) == enabled) return;
  *flag = enabled;
  breakpoint_count += enabled ? 1 : -1;
  memory_written(address, 2);  // host code runs with breakpoints: its blocks end before them
}

bool Core::breakpoint_at(uint32_t address) const {
  if (memmap::in_flash(address)) return flash_breaks[address / 2];
  if (memmap::in_sram(address)) return sram_breaks[(address - kSramBase) / 2];
  return false;
}

}  // namespace vb
