// What sits at the other end of a UART's wires: a device or a terminal with its
// own baud rate and frame format. It sends queued bytes back to back at its
// line rate and decodes what the UART sends by sampling at its own bit timing,
// so a UART set up differently sees (and sends) garbage, as on a real wire.
// Nothing queued is ever dropped here; whether the UART keeps up is the
// firmware's business.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "chip/UartFrames.h"
#include "core/Listeners.h"

namespace vb {

struct PeerSettings {
  uint32_t baud = 115200;
  FrameFormat format;  // 8N1
};

class SerialPeer {
 public:
  // Called after each decoded byte with everything received so far and the
  // offset of the new byte.
  using Listener = Listeners<const std::string&, size_t>::Listener;

  // The peer listens on `from_uart` (the UART's TX) and drives `to_uart` (its RX).
  SerialPeer(Machine& machine, SerialLine& from_uart, SerialLine& to_uart, PeerSettings settings = {});
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;

  void set_settings(const PeerSettings& settings) { settings_ = settings; }
  const PeerSettings& settings() const { return settings_; }
  // Sending: each byte goes out one frame time after the one before.
  void send(std::string_view bytes);
  void send_at(Picos time, std::string bytes);
  size_t queued() const { return queue_.size(); }
  // Receiving: every byte decoded, errors or not, and each frame's errors.
  const std::string& received() const { return received_; }
  const std::vector<ReceivedFrame>& frames() const { return frames_; }
  int add_listener(Listener listener) { return listeners_.add(std::move(listener)); }
  void remove_listener(int id) { listeners_.remove(id); }
  // Forgets what was queued and what was received.
  void clear();

 private:
  SerialSettings line_settings() const { return {BitTiming::from_baud(settings_.baud), settings_.format}; }
  void send_next();
  void decoded(const ReceivedFrame& frame);

  Machine& machine_;
  PeerSettings settings_;
  FrameTransmitter transmitter_;
  FrameReceiver receiver_;
  std::deque<uint8_t> queue_;
  std::string received_;
  std::vector<ReceivedFrame> frames_;
  Listeners<const std::string&, size_t> listeners_;
};

}  // namespace vb
