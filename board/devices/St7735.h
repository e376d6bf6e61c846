// An ST7735 LCD controller on a 128 x 160 red-tab module, written over its
// 4-line serial interface: bytes arrive with the D/C line (low = command,
// high = data) sampled at their last bit, and only while the panel's chip
// select is low. RESX is active low: pulses shorter than 10 us are ignored as
// spikes; a reset, hardware or SWRESET, returns the registers (not the frame
// memory) to their defaults and the controller ignores commands until it has
// settled (5 ms from sleep, 120 ms when it was awake).
//
// Modelled: SWRESET, SLPIN/SLPOUT, NORON, INVOFF/INVON, DISPOFF/DISPON,
// CASET, RASET, RAMWR (12, 16 and 18 bits per pixel per COLMOD, written into
// the window column by column with wrap), MADCTL (MY, MX, MV, BGR), COLMOD.
// Frame-rate, power, gamma and other set-up commands are accepted and their
// parameters ignored; read commands are accepted and answer nothing.
//
// The module's glass shows the frame memory turned by 180 degrees, so that
// MADCTL MY|MX puts logical (0, 0) at the top left of the view, and has BGR
// sub-pixels, so that MADCTL.BGR = 1 shows the top bits of an RGB565 value
// as red.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Machine.h"

namespace vb {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

class St7735 {
 public:
  static constexpr unsigned kWidth = 128, kHeight = 160;  // in view orientation
  static constexpr Picos kSpikeLimit = 10'000'000;        // 10 us
  static constexpr Picos kSettleFromSleep = 5'000'000'000, kSettleAwake = 120'000'000'000;

  struct Command {
    uint8_t opcode;
    std::vector<uint8_t> params;  // RAMWR: not kept (see pixels_written)
    uint32_t pixels_written = 0;
  };

  explicit St7735(const Machine& machine);

  // --- Pins and bus ---
  void set_reset_pin(bool high);
  void receive(uint8_t byte, bool data);

  // --- State ---
  uint16_t memory_pixel(unsigned column, unsigned row) const { return memory_[row * kWidth + column]; }
  // The RGB565 value shown at (x, y) of the view, 0 <= x < 128, 0 <= y < 160.
  uint16_t view_pixel(unsigned x, unsigned y) const;
  // What the glass shows: the view with BGR, inversion, display and sleep state.
  std::vector<Rgb> picture() const;
  bool sleeping() const { return sleeping_; }
  bool display_on() const { return display_on_; }
  bool inverted() const { return inverted_; }
  uint8_t madctl() const { return madctl_; }
  uint8_t colmod() const { return colmod_; }
  uint64_t bytes_ignored() const { return ignored_; }  // in reset or settling
  uint64_t changes() const { return changes_; }        // grows with every visible change
  // Commands the controller does not know, and known ones that ended with a
  // parameter count other than theirs (checked when the next command arrives).
  uint64_t unknown_commands() const { return unknown_; }
  uint64_t parameter_errors() const { return parameter_errors_; }

  // Commands received since the log was switched on (pixel data not kept).
  void set_command_log(bool on) { logging_ = on; }
  const std::vector<Command>& command_log() const { return log_; }

 private:
  void reset_registers();
  void start_reset(Picos settle);
  void command(uint8_t opcode);
  void check_parameter_count();
  void parameter(uint8_t byte);
  void pixel_byte(uint8_t byte);
  void write_pixel(uint16_t rgb565);
  void store(unsigned x, unsigned y, uint16_t rgb565);

  const Machine& machine_;
  std::array<uint16_t, kWidth * kHeight> memory_{};
  bool reset_low_ = false;
  Picos reset_fell_ = 0, busy_until_ = 0;
  bool sleeping_ = true, display_on_ = false, inverted_ = false;
  uint8_t madctl_ = 0, colmod_ = 0x06;
  uint16_t xs_ = 0, xe_ = 0, ys_ = 0, ye_ = 0;
  uint16_t x_ = 0, y_ = 0;
  uint8_t opcode_ = 0;
  std::vector<uint8_t> params_, pixel_bytes_;
  uint64_t ignored_ = 0, changes_ = 0, unknown_ = 0, parameter_errors_ = 0;
  bool logging_ = false;
  std::vector<Command> log_;
};

}  // namespace vb
