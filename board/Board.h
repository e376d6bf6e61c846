// The virtual board as tests and front ends use it: a machine, the program
// loaded from an ELF, semihosting, the chip's models and the LaunchPad around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "LaunchPad.h"
#include "chip/Chip.h"
#include "core/Machine.h"
#include "program/ElfImage.h"
#include "program/OutputSink.h"
#include "program/Semihosting.h"

namespace vb {

class Board {
 public:
  Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Loads the program into flash and SRAM and resets the core. Load one program
  // per board: memory is not cleared between loads.
  bool load_elf(const std::string& path, std::string* error = nullptr);

  // --- Running (all limits in simulated time or core cycles) ---
  StopInfo run_ms(double milliseconds);
  StopInfo run_until(Picos time);
  StopInfo run_cycles(uint64_t cycles);
  // Runs until `text` is printed after this call, for at most `max_wait`.
  // Returns Stop::Requested once the text is seen, Stop::Limit if it never was.
  StopInfo run_until_output(std::string_view text, Picos max_wait);

  // --- Console: the terminal on UART0 (115200 8N1) ---
  // Queues text on the terminal; it reaches UART0 one character per frame time.
  // Characters that arrive before the firmware has enabled UART0's receiver
  // are lost or garbled, as on a real board.
  void type(std::string_view text) { launchpad_.console().send(text); }
  // Everything UART0 has sent, as the terminal decoded it.
  const std::string& console_output() const { return launchpad_.console().received(); }
  // Runs until UART0 sends `text` after this call, for at most `max_wait`.
  // Returns Stop::Requested once the text is seen, Stop::Limit if it never was.
  StopInfo run_until_console(std::string_view text, Picos max_wait);
  SerialPeer& console() { return launchpad_.console(); }
  // The other end of UART2, for the device model that drives it.
  SerialPeer& uart2_peer() { return launchpad_.uart2_peer(); }
  TfLuna& lidar() { return launchpad_.lidar(); }

  // --- Observation ---
  // What the program printed through semihosting: all of it, or its last
  // OutputSink::kRetained bytes at least once it printed more.
  const std::string& output() const { return output_.text(); }
  uint64_t cycles() const { return machine_.cycles(); }
  uint64_t instructions() const { return machine_.instructions(); }
  Picos now() const { return machine_.now(); }

  // Memory as a debugger sees it (no peripheral side effects); false if unmapped.
  bool read_memory(uint32_t address, void* out, size_t size) { return machine_.debug_read(address, out, size); }
  bool write_memory(uint32_t address, const void* data, size_t size) {
    return machine_.debug_write(address, data, size);
  }

  // Symbols of the loaded ELF. The throwing accessors name the missing symbol.
  std::optional<ElfSymbol> symbol(std::string_view name) const;
  uint32_t symbol_address(std::string_view name) const;
  // The function of the loaded ELF whose code holds `address`, if any.
  std::optional<std::string> function_at(uint32_t address) const;
  // The data object of the loaded ELF that starts at `address`, if any.
  std::optional<std::string> object_at(uint32_t address) const;
  template <typename T>
  T read_symbol(std::string_view name);
  template <typename T>
  void write_symbol(std::string_view name, const T& value);

  // --- Stimuli for preemption sweeps ---
  // Pends IRQ n just before the instruction with this retired count executes.
  void pend_irq_at_instruction(uint64_t instruction, unsigned irq);
  // Pends an exception (2 NMI, 14 PendSV, 15 SysTick, 16+n IRQ n) once the core
  // has run this many cycles since construction (now, if that is already past).
  void pend_exception_at_cycle(uint64_t cycle, unsigned exception_number);

  Machine& machine() { return machine_; }
  Chip& chip() { return chip_; }
  LaunchPad& launchpad() { return launchpad_; }
  OutputSink& output_sink() { return output_; }
  Semihosting& semihosting() { return semihosting_; }

 private:
  void wire_models();
  StopInfo explain(StopInfo stop) const;
  void access_symbol(std::string_view name, void* value, size_t size, bool write);

  Machine machine_;
  Chip chip_{machine_};
  LaunchPad launchpad_{machine_, chip_};
  OutputSink output_;
  Semihosting semihosting_;
  std::optional<ElfImage> image_;
};

template <typename T>
T Board::read_symbol(std::string_view name) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  access_symbol(name, &value, sizeof value, false);
  return value;
}

template <typename T>
void Board::write_symbol(std::string_view name, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  T copy = value;
  access_symbol(name, &copy, sizeof copy, true);
}

}  // namespace vb
