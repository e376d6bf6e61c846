// Both ends of a serial wire. FrameTransmitter puts one frame at a time on a
// line; FrameReceiver watches a line for start edges and decodes frames by
// sampling the middle of each bit at its own bit timing, fixed when the start
// edge arrives (framing, parity and break errors come out of the samples).
#pragma once

#include <functional>
#include <optional>

#include "chip/ScheduledEvent.h"
#include "chip/UartWire.h"

namespace vb {

struct SerialSettings {
  BitTiming timing;
  FrameFormat format;
};

struct ReceivedFrame {
  uint16_t data = 0;
  bool framing_error = false;
  bool parity_error = false;
  bool break_error = false;
  bool any_error() const { return framing_error || parity_error || break_error; }
};

class FrameTransmitter {
 public:
  FrameTransmitter(Machine& machine, SerialLine& line, std::function<void()> on_frame_end);
  // Starts a frame now; the transmitter must not be busy.
  void send(uint16_t data, const SerialSettings& settings);
  bool busy() const { return end_.pending(); }
  void reset() { end_.cancel(); }  // edges already on the line stay there

 private:
  Machine& machine_;
  SerialLine& line_;
  std::function<void()> on_frame_end_;
  ScheduledEvent end_;
};

class FrameReceiver {
 public:
  // Asked at each start edge: the receiver's settings then, or nothing if it
  // does not listen (the edge is ignored).
  using SettingsAtStart = std::function<std::optional<SerialSettings>()>;
  // The frame, decoded at the middle of its first stop bit, and when that
  // frame's last stop bit ends.
  using FrameHandler = std::function<void(const ReceivedFrame&, Picos frame_end)>;

  FrameReceiver(Machine& machine, SerialLine& line, SettingsAtStart settings, FrameHandler on_frame);

  // Called at every start edge the receiver accepts.
  void on_start(std::function<void()> fn) { on_start_ = std::move(fn); }
  bool receiving() const { return receiving_; }
  // Abandons a frame in progress and hunts for the next start edge from now.
  void reset();

 private:
  void hunt();
  void start_edge(Picos edge);
  void sample(Picos edge, const SerialSettings& settings);
  void hunt_from(Picos t);

  Machine& machine_;
  SerialLine& line_;
  SettingsAtStart settings_;
  FrameHandler on_frame_;
  std::function<void()> on_start_;
  ScheduledEvent event_;
  Picos hunt_from_ = 0;
  bool receiving_ = false;
};

}  // namespace vb
