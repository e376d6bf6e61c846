/*
 * Ties the simulated machine, the chip and semihosting to one loaded ELF, and lets callers run it,
 * look up symbols and inject exceptions. The run methods end in the machine's run_until() or
 * run_cycles(), and explain() completes the StopInfo. Symbol lookups go through image_, which
 * load_elf() fills, so before a successful load they find nothing.
 */
#include "Board.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vb {

Board::Board() : semihosting_(machine_, output_) { wire_models(); }

// Everything that sits on the machine's bus or traps is attached here.
void Board::wire_models() {
  semihosting_.install();
  // A system reset requested by the firmware resets the peripherals too;
  // the devices on the board keep their state, as real ones would.
  machine_.set_system_reset_handler([this] { chip_.reset(); });
}

bool Board::load_elf(const std::string& path, std::string* error) {
  std::optional<ElfImage> image = ElfImage::read(path, error);
  // A failed read or load returns before the heap base, image_ and the reset, so lookups still use
  // the previous image.
  if (!image || !image->load_into(machine_, error)) return false;
  std::optional<ElfSymbol> end = image->symbol("end");
  if (!end) end = image->symbol("__end__");
  semihosting_.set_heap_base(end ? std::optional<uint32_t>(end->address) : std::nullopt);
  image_ = std::move(image);
  machine_.reset();
  return true;
}

StopInfo Board::run_ms(double milliseconds) {
  // Negative times count as zero; 0.5 ms becomes 500,000,000 ps.
  const double picos = std::max(0.0, milliseconds) * static_cast<double>(kPicosPerMs);
  return run_until(now() + static_cast<Picos>(std::llround(picos)));
}

StopInfo Board::run_until(Picos time) { return explain(machine_.run_until(time)); }

StopInfo Board::run_cycles(uint64_t cycles) { return explain(machine_.run_cycles(cycles)); }

StopInfo Board::run_until_output(std::string_view text, Picos max_wait) {
  TextWatch watch{std::string(text)};
  output_.retain_at_least(text.size());
  // The listener refers to the local watch, so it must be removed before this method returns.
  // Without a match, the run lasts until max_wait has passed or the machine stops for another
  // reason.
  const int listener = output_.add_listener([&](const std::string& all, size_t first_new) {
    if (watch.update(all, first_new)) machine_.request_stop();
  });
  StopInfo stop = run_until(now() + max_wait);
  output_.remove_listener(listener);
  // Both conditions are needed: a run that printed the text but ended for another reason keeps
  // that reason's message.
  if (watch.seen() && stop.reason == Stop::Requested) stop.message = "printed \"" + watch.wanted() + "\"";
  return stop;
}

StopInfo Board::run_until_console(std::string_view text, Picos max_wait) {
  TextWatch watch{std::string(text)};
  const int listener = console().add_listener([&](const std::string& all, size_t first_new) {
    if (watch.update(all, first_new)) machine_.request_stop();
  });
  StopInfo stop = run_until(now() + max_wait);
  console().remove_listener(listener);
  if (watch.seen() && stop.reason == Stop::Requested) stop.message = "console printed \"" + watch.wanted() + "\"";
  return stop;
}

// Semihosting knows why a program exited; the machine only knows the status.
StopInfo Board::explain(StopInfo stop) const {
  if (stop.reason == Stop::Exit && !semihosting_.exit_message().empty()) stop.message = semihosting_.exit_message();
  return stop;
}

std::optional<ElfSymbol> Board::symbol(std::string_view name) const {
  return image_ ? image_->symbol(name) : std::nullopt;
}

std::optional<std::string> Board::function_at(uint32_t address) const {
  return image_ ? image_->function_at(address) : std::nullopt;
}

std::optional<std::string> Board::object_at(uint32_t address) const {
  return image_ ? image_->object_at(address) : std::nullopt;
}

uint32_t Board::symbol_address(std::string_view name) const {
  const std::optional<ElfSymbol> found = symbol(name);
  if (!found) throw std::out_of_range("no symbol '" + std::string(name) + "' in the loaded ELF");
  return found->address;
}

void Board::access_symbol(std::string_view name, void* value, size_t size, bool write) {
  // An unknown name throws here, before memory is touched. The size is not compared with the
  // symbol's own, so callers must pass one that fits the object.
  const uint32_t address = symbol_address(name);
  const bool done = write ? machine_.debug_write(address, value, size) : machine_.debug_read(address, value, size);
  if (!done) throw std::out_of_range("symbol '" + std::string(name) + "' is not in readable memory");
}

void Board::pend_irq_at_instruction(uint64_t instruction, unsigned irq) {
  // External interrupts start at exception 16, so irq 3 pends exception 19.
  machine_.schedule_at_instruction(instruction, [this, irq] { machine_.pend_exception(16 + irq); });
}

void Board::pend_exception_at_cycle(uint64_t cycle, unsigned exception_number) {
  // A cycle already past gives a wait of 0 instead of an unsigned wrap: at cycle 100, 150 waits 50
  // and 80 waits 0.
  const uint64_t wait = cycle > cycles() ? cycle - cycles() : 0;
  machine_.schedule_after_cycles(wait, [this, exception_number] { machine_.pend_exception(exception_number); });
}

}  // namespace vb
