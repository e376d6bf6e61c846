/*
 * Feeds queued bytes one at a time to a frame transmitter and gathers what a frame receiver
 * decodes. Both send() and the transmitter's callback end in send_next(), so the queue keeps
 * draining without further calls, and listeners hear of each decoded byte.
 */
#include "devices/SerialPeer.h"

namespace vb {

SerialPeer::SerialPeer(Machine& machine, SerialLine& from_uart, SerialLine& to_uart, PeerSettings settings)
    : machine_(machine),
      settings_(settings),
      transmitter_(machine, to_uart, [this] { send_next(); }),
      receiver_(machine, from_uart, [this] { return std::optional<SerialSettings>(line_settings()); },
                [this](const ReceivedFrame& frame, Picos) { decoded(frame); }) {}

void SerialPeer::send(std::string_view bytes) {
  queue_.insert(queue_.end(), bytes.begin(), bytes.end());
  send_next();
}

void SerialPeer::send_at(Picos time, std::string bytes) {
  machine_.schedule_at(time, [this, bytes = std::move(bytes)] { send(bytes); });
}

void SerialPeer::send_next() {
  if (transmitter_.busy() || queue_.empty()) return;
  uint8_t byte = queue_.front();
  queue_.pop_front();
  transmitter_.send(byte, line_settings());
}

void SerialPeer::decoded(const ReceivedFrame& frame) {
  frames_.push_back(frame);
  // Taken before the push, so it indexes the new byte; frames_ has already grown, so a listener
  // finds that byte's errors at the same index.
  const size_t first_new = received_.size();
  received_.push_back(char(frame.data));
  listeners_.notify(received_, first_new);
}

void SerialPeer::clear() {
  queue_.clear();
  received_.clear();
  frames_.clear();
}

}  // namespace vb
