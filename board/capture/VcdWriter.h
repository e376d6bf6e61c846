// A logic trace of pins as a VCD file (GTKWave, sigrok/PulseView): one 1-bit
// wire per pin named after it ("PB22"), timestamps in nanoseconds of simulated
// time, 'z' while nothing drives or pulls a pin.
//
//   VcdWriter vcd("run.vcd");          // the board's traced pins by default
//   vcd.attach(chip.pads());           // header and initial values, then changes
//   ... run ...
//   vcd.close();                       // also done by the destructor
//
// Close or destroy the writer before the chip it listens to goes away.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chip/Pads.h"

namespace vb {

class VcdWriter {
 public:
  explicit VcdWriter(const std::string& path, std::vector<Pin> pins = {kTracedPins.begin(), kTracedPins.end()});
  ~VcdWriter() { close(); }
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  bool ok() const { return out_.good(); }
  // Called once, as soon as a write to the file fails (a full disk, say).
  void on_failure(std::function<void()> failed) { on_failure_ = std::move(failed); }
  // Starts tracing: writes the header and every pin's level at `now`.
  void attach(Pads& pads);
  void flush() { out_.flush(); }
  // Stops tracing and closes the file.
  void close();

 private:
  void write_header();
  void write_initial_values(Picos now);
  void change(Pin pin, PinLevel level, Picos time);
  void stamp(Picos time);
  void check_written();
  int slot_of(Pin pin) const;
  static std::string identifier(size_t slot);

  std::ofstream out_;
  std::vector<Pin> pins_;
  Pads* pads_ = nullptr;
  int listener_ = 0;
  uint64_t last_ns_ = 0;
  bool stamped_ = false;
  std::function<void()> on_failure_;
  bool failure_told_ = false;
};

}  // namespace vb
