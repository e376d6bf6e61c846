/*
 * Runs each direction of a serial link with one pending event instead of a tick per bit. The
 * transmitter writes all edges of a frame at once and waits for its end. The receiver goes from
 * hunt() to start_edge() to sample(), which reads the whole frame back from the line's history and
 * then hunts again. That history must last until the frame is decoded, so it is dropped only when
 * a new hunt begins.
 */
#include "chip/UartFrames.h"

#include <algorithm>

namespace vb {

FrameTransmitter::FrameTransmitter(Machine& machine, SerialLine& line, std::function<void()> on_frame_end)
    : machine_(machine), line_(line), on_frame_end_(std::move(on_frame_end)), end_(machine) {}

void FrameTransmitter::send(uint16_t data, const SerialSettings& settings) {
  Picos start = machine_.now();
  line_.send_frame(start, settings.timing, data, settings.format);
  end_.schedule_at(settings.timing.after_bits(start, settings.format.bits()), [this] { on_frame_end_(); });
}

FrameReceiver::FrameReceiver(Machine& machine, SerialLine& line, SettingsAtStart settings, FrameHandler on_frame)
    : machine_(machine), line_(line), settings_(std::move(settings)), on_frame_(std::move(on_frame)), event_(machine) {
  line_.on_change([this] { hunt(); });
}

void FrameReceiver::reset() {
  event_.cancel();
  receiving_ = false;
  hunt_from(machine_.now());
}

void FrameReceiver::hunt_from(Picos t) {
  hunt_from_ = t;
  line_.forget_before(t);
  hunt();
}

// Idle: wait for the first falling edge from where the last frame left off.
void FrameReceiver::hunt() {
  // An edge or a frame is already in hand. Edges added meanwhile stay on the line for the next
  // hunt.
  if (event_.pending()) return;
  std::optional<Picos> edge = line_.falling_edge_from(hunt_from_);
  if (!edge) return;
  event_.schedule_at(std::max(*edge, machine_.now()), [this, at = *edge] { start_edge(at); });
}

// A start bit that is high again at its middle was a glitch: hunt on from there.
void FrameReceiver::start_edge(Picos edge) {
  std::optional<SerialSettings> settings = settings_();
  // One picosecond on, or the hunt would find this same edge again.
  if (!settings) return hunt_from(edge + 1);
  Picos middle = settings->timing.after_half_bits(edge, 1);
  // This looks half a bit ahead, which works because a sender writes all its edges when the frame
  // starts.
  if (line_.level_at(middle)) return hunt_from(middle);
  receiving_ = true;
  if (on_start_) on_start_();
  const FrameFormat& format = settings->format;
  unsigned stop_bit = format.bits() - format.stop_bits;
  // The middle of the first stop bit: for 8 data bits without parity that is bit 9, so 19 half
  // bits after the edge.
  event_.schedule_at(settings->timing.after_half_bits(edge, 2 * stop_bit + 1),
                     [this, edge, s = *settings] { sample(edge, s); });
}

void FrameReceiver::sample(Picos edge, const SerialSettings& settings) {
  const FrameFormat& format = settings.format;
  auto bit = [&](unsigned n) { return line_.level_at(settings.timing.after_half_bits(edge, 2 * n + 1)); };
  ReceivedFrame frame;
  bool all_low = true;
  for (unsigned i = 0; i < format.data_bits; ++i) {
    frame.data |= uint16_t(bit(1 + i)) << i;
    all_low = all_low && !bit(1 + i);
  }
  unsigned stop_bit = 1 + format.data_bits;
  if (format.parity != Parity::None) {
    bool parity = bit(stop_bit);
    frame.parity_error = parity != frame_levels(frame.data, format)[stop_bit];
    all_low = all_low && !parity;
    ++stop_bit;
  }
  frame.framing_error = !bit(stop_bit);
  frame.break_error = all_low && frame.framing_error;
  receiving_ = false;
  Picos sampled = machine_.now();
  on_frame_(frame, settings.timing.after_bits(edge, format.bits()));
  hunt_from(sampled);
}

}  // namespace vb
