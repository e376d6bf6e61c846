/*
 * Turns a stream of command and data bytes into registers and a 16-bit frame memory, and renders
 * that memory as colours on demand. receive() drops bytes while reset is low or the controller
 * settles, and otherwise passes them to command() or parameter(). The last opcode stays current
 * and decides what each data byte means; RAMWR data is grouped into pixels by pixel_byte(), placed
 * by write_pixel() and mapped into memory by store(). Orientation is applied as pixels are
 * written, whereas colour order, inversion and sleep act when picture() is called.
 */
#include "devices/St7735.h"

namespace vb {

namespace {
constexpr uint8_t kMy = 0x80, kMx = 0x40, kMv = 0x20, kBgr = 0x08;
enum : uint8_t {
  SWRESET = 0x01, SLPIN = 0x10, SLPOUT = 0x11, NORON = 0x13, INVOFF = 0x20, INVON = 0x21, DISPOFF = 0x28,
  DISPON = 0x29, CASET = 0x2A, RASET = 0x2B, RAMWR = 0x2C, MADCTL = 0x36, COLMOD = 0x3A
};

// Parameter counts of the commands the controller knows; -1: any (RAMWR,
// RGBSET's table) and read commands, whose answers nobody clocks out.
int parameter_count(uint8_t opcode) {
  switch (opcode) {
    case 0x00: case 0x01: case 0x04: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x20: case 0x21: case 0x28: case 0x29: case 0x2E: case 0x34:
    case 0x38: case 0x39: case 0xDA: case 0xDB: case 0xDC:
      return 0;
    case 0x26: case 0x35: case 0x36: case 0x3A: case 0xB4: case 0xC1: case 0xC5: case 0xC7: return 1;
    case 0xB6: case 0xC2: case 0xC3: case 0xC4: case 0xFC: return 2;
    case 0xB1: case 0xB2: case 0xC0: return 3;
    case 0x2A: case 0x2B: case 0x30: return 4;
    case 0xB3: return 6;
    case 0xE0: case 0xE1: return 16;
    case 0x2C: case 0x2D: return -1;
    default: return -2;  // unknown
  }
}

// Repeats the top bits in the freed low ones so that full scale stays full scale: 5-bit 31 becomes
// 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
uint8_t expand(unsigned value, unsigned bits) { return uint8_t((value << (8 - bits)) | (value >> (2 * bits - 8))); }
}  // namespace

St7735::St7735(const Machine& machine) : machine_(machine) { reset_registers(); }

void St7735::reset_registers() {
  sleeping_ = true;
  display_on_ = inverted_ = false;
  madctl_ = 0;
  colmod_ = 0x06;
  xs_ = ys_ = 0;
  xe_ = kWidth - 1;
  ye_ = kHeight - 1;
  // Opcode 0 takes no parameters, so the next command's check finds nothing wrong with the one a
  // reset cut off.
  opcode_ = 0;
  params_.clear();
  pixel_bytes_.clear();
  changes_++;
}

void St7735::start_reset(Picos settle) {
  // Read before the registers are reset, since that sets sleeping_ and would make each settle time
  // the short one.
  bool was_sleeping = sleeping_;
  reset_registers();
  busy_until_ = machine_.now() + (was_sleeping ? kSettleFromSleep : settle);
}

void St7735::set_reset_pin(bool high) {
  // Only the falling edge sets the time, so repeated low calls do not shorten the pulse; the reset
  // itself happens on the rise. Low for 9 us changes no register, 10 us resets.
  if (!high && !reset_low_) reset_fell_ = machine_.now();
  if (high && reset_low_ && machine_.now() - reset_fell_ >= kSpikeLimit) start_reset(kSettleAwake);
  reset_low_ = !high;
}

void St7735::receive(uint8_t byte, bool data) {
  if (reset_low_ || machine_.now() < busy_until_) {
    ignored_++;
    return;
  }
  if (data) parameter(byte);
  else command(byte);
}

void St7735::check_parameter_count() {
  int expected = parameter_count(opcode_);
  if (expected >= 0 && params_.size() != size_t(expected)) parameter_errors_++;
}

void St7735::command(uint8_t opcode) {
  // Judges the previous command, so it must run before opcode_ and params_ are replaced.
  check_parameter_count();
  if (parameter_count(opcode) == -2) unknown_++;
  opcode_ = opcode;
  params_.clear();
  pixel_bytes_.clear();
  if (logging_) log_.push_back({opcode, {}, 0});
  switch (opcode) {
    case SWRESET: start_reset(kSettleAwake); break;
    case SLPIN: sleeping_ = true; break;
    case SLPOUT: sleeping_ = false; break;
    case INVOFF: inverted_ = false; break;
    case INVON: inverted_ = true; break;
    case DISPOFF: display_on_ = false; break;
    case DISPON: display_on_ = true; break;
    case RAMWR: x_ = xs_, y_ = ys_; break;
    default: break;  // NORON and the set-up commands change nothing shown
  }
  changes_++;
}

void St7735::parameter(uint8_t byte) {
  if (opcode_ == RAMWR) return pixel_byte(byte);
  params_.push_back(byte);
  if (logging_ && !log_.empty()) log_.back().params.push_back(byte);
  auto word = [this](unsigned i) { return uint16_t(params_[i] << 8 | params_[i + 1]); };
  // The window moves only once all four bytes are in, high byte first: 00 02 00 81 gives xs_ = 2
  // and xe_ = 129.
  if (opcode_ == CASET && params_.size() == 4) xs_ = word(0), xe_ = word(2);
  if (opcode_ == RASET && params_.size() == 4) ys_ = word(0), ye_ = word(2);
  if (opcode_ == MADCTL && params_.size() == 1) madctl_ = byte, changes_++;
  if (opcode_ == COLMOD && params_.size() == 1) colmod_ = byte;
}

// COLMOD 3: 4-4-4 in 3 bytes per 2 pixels; 5: 5-6-5 in 2 bytes; 6: 6-6-6 in the top bits of 3 bytes.
void St7735::pixel_byte(uint8_t byte) {
  pixel_bytes_.push_back(byte);
  const auto& b = pixel_bytes_;
  unsigned format = colmod_ & 7;
  if (format == 5 && b.size() == 2) {
    write_pixel(uint16_t(b[0] << 8 | b[1]));
  } else if (format == 3 && b.size() == 3) {
    auto from444 = [](unsigned r, unsigned g, unsigned bl) {
      return uint16_t((r << 1 | r >> 3) << 11 | (g << 2 | g >> 2) << 5 | (bl << 1 | bl >> 3));
    };
    // Two pixels share the middle byte: F0 0F 00 gives a top field of 15 twice, each stored as
    // F800. A lone last pixel sent as two bytes is dropped when the next command clears the group.
    write_pixel(from444(b[0] >> 4, b[0] & 15, b[1] >> 4));
    write_pixel(from444(b[1] & 15, b[2] >> 4, b[2] & 15));
  } else if (format != 5 && format != 3 && b.size() == 3) {
    write_pixel(uint16_t((b[0] >> 3) << 11 | (b[1] >> 2) << 5 | b[2] >> 3));
  } else {
    return;
  }
  pixel_bytes_.clear();
}

// The address counter runs along the column range, then to the next row,
// and back to the window's start after its last pixel.
void St7735::write_pixel(uint16_t rgb565) {
  if (xs_ > xe_ || ys_ > ye_) return;
  store(x_, y_, rgb565);
  if (logging_ && !log_.empty()) log_.back().pixels_written++;
  if (++x_ > xe_) {
    x_ = xs_;
    if (++y_ > ye_) y_ = ys_;
  }
}

// MV exchanges the logical column and row; MX then mirrors the memory's
// columns and MY its rows. Addresses outside the memory are dropped.
void St7735::store(unsigned x, unsigned y, uint16_t rgb565) {
  unsigned column = madctl_ & kMv ? y : x, row = madctl_ & kMv ? x : y;
  // Checked before mirroring, because the unsigned subtractions below would wrap. With MX and MY
  // set, logical (0, 0) lands in column 127, row 159, the cell view_pixel(0, 0) reads.
  if (column >= kWidth || row >= kHeight) return;
  if (madctl_ & kMx) column = kWidth - 1 - column;
  if (madctl_ & kMy) row = kHeight - 1 - row;
  uint16_t& cell = memory_[row * kWidth + column];
  if (cell != rgb565) cell = rgb565, changes_++;
}

uint16_t St7735::view_pixel(unsigned x, unsigned y) const { return memory_pixel(kWidth - 1 - x, kHeight - 1 - y); }

std::vector<Rgb> St7735::picture() const {
  std::vector<Rgb> out(kWidth * kHeight, Rgb{255, 255, 255});  // a normally-white panel, blank
  if (sleeping_ || !display_on_) return out;
  for (unsigned y = 0; y < kHeight; y++)
    for (unsigned x = 0; x < kWidth; x++) {
      uint16_t v = view_pixel(x, y);
      uint8_t high = expand(v >> 11, 5), green = expand((v >> 5) & 63, 6), low = expand(v & 31, 5);
      Rgb c = madctl_ & kBgr ? Rgb{high, green, low} : Rgb{low, green, high};
      if (inverted_) c = {uint8_t(255 - c.r), uint8_t(255 - c.g), uint8_t(255 - c.b)};
      out[y * kWidth + x] = c;
    }
  return out;
}

}  // namespace vb
