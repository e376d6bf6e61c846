// What GDB sends, as inbound items: handed out one at a time while the core is
// halted; while it runs, looked through for Ctrl-C, with only a few items kept
// to be served after the stop.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>

#include "gdb/GdbPacket.h"
#include "gdb/GdbTransport.h"

namespace vb::gdb {

class Inbox {
 public:
  // Items (packets, acks, nacks) kept while the core runs. In all-stop mode,
  // the only one offered, GDB sends nothing then but the 0x03 byte, so this
  // is plenty; with the reader's payload limit it also bounds their memory
  // (8 x 4 KiB for the stub). Past it, items are dropped unanswered, not even
  // acknowledged, so a client in ack mode resends after its timeout: a nack
  // would have it resend at once, during the run, and leaving the socket
  // unread (TCP back-pressure) would hold a Ctrl-C behind the flood.
  static constexpr size_t kRunQueueLimit = 8;

  enum class Poll { Nothing, Interrupt, Closed };

  Inbox(Connection& connection, size_t max_payload)
      : connection_(connection), reader_(max_payload) {}

  // The next item, waiting for it; nullopt once the connection has closed.
  std::optional<Inbound> next();
  // While the core runs: takes in all that has arrived so far and tells
  // whether a Ctrl-C was among it (or the connection closed).
  Poll poll_while_running();
  bool closed() const { return closed_; }
  size_t queued() const { return queued_.size(); }

 private:
  bool take_while_running();

  Connection& connection_;
  PacketReader reader_;
  std::deque<Inbound> queued_;
  // One read's bytes, parsed only as items are wanted: those after the packet
  // that starts a run are still bytes when it starts, and go through the bound.
  std::array<char, 4096> buffer_{};
  size_t buffered_ = 0, parsed_ = 0;
  bool closed_ = false;
};

}  // namespace vb::gdb
