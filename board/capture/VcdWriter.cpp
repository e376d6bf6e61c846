/*
 * Streams pin changes into a VCD file as the pads report them. Attaching writes the declarations
 * and starting levels before it registers the listener, so each later change refers to a wire
 * already declared. A pin's index in pins_ is its slot, which yields both its identifier and its
 * place in the dump. Stream errors are checked after each change and again on closing.
 */
#include "capture/VcdWriter.h"

#include <algorithm>

namespace vb {

namespace {
constexpr Picos kPicosPerNs = 1000;

char level_char(PinLevel level) {
  switch (level) {
    case PinLevel::Low: return '0';
    case PinLevel::High: return '1';
    default: return 'z';
  }
}
}  // namespace

VcdWriter::VcdWriter(const std::string& path, std::vector<Pin> pins) : out_(path), pins_(std::move(pins)) {}

// Identifiers are short strings of letters and digits: every VCD reader takes
// them, including those that stumble on '$' or '#'.
std::string VcdWriter::identifier(size_t slot) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kBase = sizeof kAlphabet - 1;
  std::string id;
  do {
    id += kAlphabet[slot % kBase];
    slot /= kBase;
  } while (slot);
  return id;
}

int VcdWriter::slot_of(Pin pin) const {
  auto it = std::find(pins_.begin(), pins_.end(), pin);
  return it == pins_.end() ? -1 : int(it - pins_.begin());
}

void VcdWriter::attach(Pads& pads) {
  // A second attach while tracing is ignored, since the header may appear only once.
  if (pads_) return;
  pads_ = &pads;
  write_header();
  write_initial_values(pads.now());
  listener_ = pads.add_listener([this](Pin pin, PinLevel level, Picos time) { change(pin, level, time); });
}

void VcdWriter::write_header() {
  out_ << "$version vboard $end\n"
       << "$timescale 1ns $end\n"
       << "$scope module board $end\n";
  for (size_t i = 0; i < pins_.size(); ++i)
    out_ << "$var wire 1 " << identifier(i) << ' ' << pin_name(pins_[i]) << " $end\n";
  out_ << "$upscope $end\n"
       << "$enddefinitions $end\n";
}

void VcdWriter::write_initial_values(Picos now) {
  stamp(now);
  out_ << "$dumpvars\n";
  for (size_t i = 0; i < pins_.size(); ++i) out_ << level_char(pads_->level(pins_[i])) << identifier(i) << '\n';
  out_ << "$end\n";
}

void VcdWriter::change(Pin pin, PinLevel level, Picos time) {
  int slot = slot_of(pin);
  // Changes on pins outside the traced set are dropped before a timestamp is written.
  if (slot < 0) return;
  stamp(time);
  out_ << level_char(level) << identifier(size_t(slot)) << '\n';
  check_written();
}

void VcdWriter::check_written() {
  // Without a callback the failure is not marked as told, so one set later still hears of it at
  // the next check.
  if (out_.good() || failure_told_ || !on_failure_) return;
  failure_told_ = true;
  on_failure_();
}

void VcdWriter::stamp(Picos time) {
  // Division truncates, so changes at 1200 ps and 1900 ps share the stamp #1. The stamped_ flag
  // lets a trace starting at 0 ns write its #0 although last_ns_ is already 0.
  uint64_t ns = time / kPicosPerNs;
  if (stamped_ && ns == last_ns_) return;
  out_ << '#' << ns << '\n';
  last_ns_ = ns;
  stamped_ = true;
}

void VcdWriter::close() {
  if (pads_) pads_->remove_listener(listener_);
  pads_ = nullptr;
  if (out_.is_open()) {
    out_.close();
    // Closing flushes what is still buffered, so a full disk may show up only here.
    check_written();
  }
}

}  // namespace vb
