// The stub's inbound side over a socket pair: items handed out whole while the
// core is halted; while it runs, a Ctrl-C seen behind anything and at most a
// bounded number of items kept for after the stop.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "gdb/GdbInbox.h"
#include "gdb/GdbPacket.h"

namespace vb::gdb {
namespace {

constexpr size_t kLimit = Inbox::kRunQueueLimit;

std::string packets(size_t count, std::string_view payload) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += frame(payload);
  return out;
}

// A socket pair: the stub's end read by an inbox, the client's end written by the test.
class Wire {
 public:
  Wire() {
    int fds[2] = {-1, -1};  // unpaired, the inbox sees a closed connection
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    stub_side_ = std::make_unique<Connection>(fds[0]);
    inbox_ = std::make_unique<Inbox>(*stub_side_, kMaxPayload);
    client_ = fds[1];
  }
  ~Wire() { close_client(); }
  Inbox& inbox() { return *inbox_; }
  // Whole, before the stub reads any of it (the floods fit the socket's buffer).
  void send(std::string_view bytes) {
    ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void close_client() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }
  std::string next_payload() {
    auto item = inbox_->next();
    return item ? item->payload : "<none>";
  }

  static constexpr size_t kMaxPayload = 64;

 private:
  std::unique_ptr<Connection> stub_side_;
  std::unique_ptr<Inbox> inbox_;
  int client_ = -1;
};

TEST(GdbInbox, HaltedCoreGetsEveryItemOfOneReadInOrder) {
  Wire wire;
  wire.send(packets(3 * kLimit, "qC") + frame("g"));
  for (size_t i = 0; i < 3 * kLimit; ++i) ASSERT_EQ(wire.next_payload(), "qC") << i;
  EXPECT_EQ(wire.next_payload(), "g");
}

// Whatever lies ahead of the 0x03 in the socket, the first look finds it, and
// of what came with it only the first few items are kept.
TEST(GdbInbox, RunningCoreSeesCtrlCBehindAFloodAndKeepsOnlyTheBound) {
  struct Case {
    const char* name;
    std::string flood;
  };
  const Case cases[] = {
      {"small packets", packets(10'000, "qC")},
      {"packets at the payload limit", packets(500, std::string(Wire::kMaxPayload, 'm'))},
      {"oversized packets", packets(50, std::string(1000, 'M'))},
      {"acks", std::string(20'000, '+')},
  };
  for (const Case& c : cases) {
    Wire wire;
    wire.send(frame("c") + frame("first") + c.flood + std::string(1, kInterruptByte));
    ASSERT_EQ(wire.next_payload(), "c") << c.name;
    EXPECT_EQ(wire.inbox().poll_while_running(), Inbox::Poll::Interrupt) << c.name;
    EXPECT_LE(wire.inbox().queued(), kLimit) << c.name;
    EXPECT_EQ(wire.next_payload(), "first") << c.name;  // kept in arrival order
  }
}

TEST(GdbInbox, ByteThreeInsideADroppedPacketIsNotCtrlC) {
  Wire wire;
  wire.send(frame("c") + packets(kLimit, "qC"));
  ASSERT_EQ(wire.next_payload(), "c");
  ASSERT_EQ(wire.inbox().poll_while_running(), Inbox::Poll::Nothing);
  wire.send(frame("X20200000,2:\x03\x03"));
  EXPECT_EQ(wire.inbox().poll_while_running(), Inbox::Poll::Nothing);
  wire.send(std::string(1, kInterruptByte));
  EXPECT_EQ(wire.inbox().poll_while_running(), Inbox::Poll::Interrupt);
  EXPECT_EQ(wire.inbox().queued(), kLimit);
}

TEST(GdbInbox, APeerThatLeavesDuringTheRunShowsAsClosed) {
  Wire wire;
  wire.send(frame("c"));
  ASSERT_EQ(wire.next_payload(), "c");
  EXPECT_EQ(wire.inbox().poll_while_running(), Inbox::Poll::Nothing);
  wire.close_client();
  EXPECT_EQ(wire.inbox().poll_while_running(), Inbox::Poll::Closed);
  EXPECT_TRUE(wire.inbox().closed());
  EXPECT_EQ(wire.inbox().next(), std::nullopt);
}

}  // namespace
}  // namespace vb::gdb
