#include "gdb/GdbInbox.h"

#include <algorithm>

namespace vb::gdb {

std::optional<Inbound> Inbox::next() {
  if (!queued_.empty()) {
    Inbound item = std::move(queued_.front());
    queued_.pop_front();
    return item;
  }
  for (;;) {
    while (parsed_ < buffered_)
      if (auto item = reader_.feed(buffer_[parsed_++])) return item;
    if (closed_) return std::nullopt;
    const long got = connection_.read_some(buffer_.data(), buffer_.size(), -1);
    closed_ = got < 0;
    buffered_ = got > 0 ? static_cast<size_t>(got) : 0;
    parsed_ = 0;
  }
}

// Reads all that was received before this look, however much, so that a 0x03
// behind a flood is seen now; what arrives meanwhile waits for the next look.
// At least one byte is asked for, which is how a closed connection shows.
Inbox::Poll Inbox::poll_while_running() {
  bool interrupted = take_while_running();  // what came with the packet that started the run
  for (size_t left = std::max<size_t>(connection_.available(), 1); left > 0;) {
    const long got = connection_.read_some(buffer_.data(), std::min(left, buffer_.size()), 0);
    if (got < 0) closed_ = true;
    if (got <= 0) break;
    buffered_ = static_cast<size_t>(got);
    parsed_ = 0;
    left -= std::min(left, buffered_);
    interrupted = take_while_running() || interrupted;
  }
  if (closed_) return Poll::Closed;
  return interrupted ? Poll::Interrupt : Poll::Nothing;
}

// Parses the buffered bytes; every byte goes through the reader, kept or not,
// so that a 0x03 inside a dropped packet's binary data is not taken for Ctrl-C.
bool Inbox::take_while_running() {
  bool interrupted = false;
  for (; parsed_ < buffered_; ++parsed_) {
    auto item = reader_.feed(buffer_[parsed_]);
    if (!item) continue;
    if (item->kind == Inbound::Kind::Interrupt) interrupted = true;
    else if (queued_.size() < kRunQueueLimit) queued_.push_back(std::move(*item));
  }
  return interrupted;
}

}  // namespace vb::gdb
