// The GDB stub against a scripted client on a real socket: the handshake,
// registers and memory, breakpoints of both kinds, stepping, Ctrl-C, exit and
// kill, a flood of packets during a run, on a tiny hand-assembled program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include "Board.h"
#include "gdb/GdbHex.h"
#include "gdb/GdbInbox.h"
#include "gdb/GdbPacket.h"
#include "gdb/GdbRemoteTarget.h"
#include "gdb/GdbStub.h"

namespace vb {
namespace {

constexpr uint32_t kStackTop = 0x20208000u;
constexpr uint32_t kResetPc = 0x40, kLoopPc = 0x42, kBranchPc = 0x44, kExitPc = 0x50, kBadLoadPc = 0x60;
constexpr uint32_t kUnmapped = 0x30000000u;

// Vector table, then at 0x40: movs r0,#1; loop: adds r0,#1; b loop.
// At 0x50: movs r0,#0x18; ldr r1,=0x20026; bkpt 0xab (semihosting exit, status 0).
// At 0x60: ldr r0,=kUnmapped; ldr r0,[r0] (a bus fault).
void load_program(Machine& m) {
  const uint32_t vectors[2] = {kStackTop, kResetPc | 1u};
  const uint16_t loop[] = {0x2001, 0x1C40, 0xE7FD};
  const uint16_t exit[] = {0x2018, 0x4901, 0xBEAB, 0xE7FE, 0x0026, 0x0002};
  const uint16_t bad_load[] = {0x4800, 0x6800, 0x0000, kUnmapped >> 16};
  ASSERT_TRUE(m.load(0, vectors, sizeof vectors));
  ASSERT_TRUE(m.load(kResetPc, loop, sizeof loop));
  ASSERT_TRUE(m.load(kExitPc, exit, sizeof exit));
  ASSERT_TRUE(m.load(kBadLoadPc, bad_load, sizeof bad_load));
  m.reset();
}

// A socket connected to the stub's port on the loopback address, or -1.
int connect_to(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;  // acks and packets go out at once, as GDB sends them
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// A minimal GDB: sends packets, acknowledges replies, returns their payloads.
class Client {
 public:
  explicit Client(int fd) : fd_(fd) {}
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }

  void send_raw(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
  }
  std::string ask(std::string_view payload) {
    send_raw(gdb::frame(payload));
    return reply();
  }
  // As GDB does once the stub has taken QStartNoAckMode.
  void stop_acking() { acking_ = false; }
  // The next packet from the stub ("<closed>" if the connection ended first).
  std::string reply() {
    char c;
    while (::recv(fd_, &c, 1, 0) == 1) {
      if (auto item = reader_.feed(c); item && item->kind == gdb::Inbound::Kind::Packet) {
        if (acking_) send_raw("+");
        return item->payload;
      }
    }
    return "<closed>";
  }

 private:
  int fd_ = -1;
  bool acking_ = true;
  gdb::PacketReader reader_;
};

std::string packets(size_t count, std::string_view payload) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += gdb::frame(payload);
  return out;
}

// After a stop the stub answers the packets it kept from the run before the
// next one asked: how many of a flood of qC it answered before a qAttached.
size_t kept_qc_packets(Client& client) {
  client.send_raw(gdb::frame("qAttached"));
  size_t kept = 0;
  std::string reply;
  while ((reply = client.reply()) == "QC1") ++kept;
  EXPECT_EQ(reply, "1");
  return kept;
}

uint32_t register_in(const std::string& g_reply, unsigned n) {
  return gdb::parse_le32_hex(std::string_view(g_reply).substr(n * 8, 8)).value_or(0xDEADBEEF);
}

class GdbRemoteTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    load_program(board_.machine());
    std::string error;
    ASSERT_TRUE(stub_.listen(&error)) << error;
    server_ = std::thread([this] { serve_result_ = stub_.serve(); });
    client_ = std::make_unique<Client>(connect_to(stub_.port()));
    ASSERT_TRUE(client_->connected());
  }
  void TearDown() override {
    if (server_.joinable()) end_debugging("vKill;1");
  }
  // Sends a kill or detach packet and waits for serve() to return.
  void end_debugging(std::string_view packet) {
    EXPECT_EQ(client_->ask(packet), "OK");
    server_.join();
  }
  uint32_t pc() { return register_in(client_->ask("g"), PC); }

  Board board_;
  GdbStub stub_{board_.machine(), "127.0.0.1", 0};
  std::thread server_;
  std::unique_ptr<Client> client_;
  int serve_result_ = -1;
};

TEST_F(GdbRemoteTarget, HandshakeDescribesAnMProfileTarget) {
  const std::string supported = client_->ask("qSupported:swbreak+;hwbreak+;vContSupported+");
  for (const char* feature : {"PacketSize=", "qXfer:features:read+", "vContSupported+", "swbreak+", "hwbreak+"})
    EXPECT_NE(supported.find(feature), std::string::npos) << feature;
  EXPECT_EQ(client_->ask("vMustReplyEmpty"), "");
  EXPECT_EQ(client_->ask("qAttached"), "1");
  EXPECT_EQ(client_->ask("vCont?"), "vCont;c;C;s;S");

  std::string xml;
  for (std::string part; part.empty() || part[0] == 'm';) {
    char request[64];
    std::snprintf(request, sizeof request, "qXfer:features:read:target.xml:%zx,40", xml.size());
    part = client_->ask(request);
    ASSERT_FALSE(part.empty());
    ASSERT_TRUE(part[0] == 'm' || part[0] == 'l') << part;
    xml += part.substr(1);
  }
  for (const char* needle : {"org.gnu.gdb.arm.m-profile", "name=\"xpsr\" bitsize=\"32\" regnum=\"16\"",
                             "org.gnu.gdb.arm.m-system", "name=\"control\" bitsize=\"32\" regnum=\"20\"",
                             "</target>"})
    EXPECT_NE(xml.find(needle), std::string::npos) << needle;
  EXPECT_TRUE(client_->ask("?").starts_with("T05"));
}

TEST_F(GdbRemoteTarget, RegistersReadAndWrite) {
  const std::string regs = client_->ask("g");
  ASSERT_EQ(regs.size(), kRegCount * 8u);
  EXPECT_EQ(register_in(regs, PC), kResetPc);  // Thumb bit clear
  EXPECT_EQ(register_in(regs, SP), kStackTop);
  EXPECT_EQ(register_in(regs, MSP), kStackTop);
  EXPECT_EQ(client_->ask("P5=efbeadde"), "OK");
  EXPECT_EQ(client_->ask("p5"), "efbeadde");
  EXPECT_EQ(client_->ask("p10"), client_->ask("g").substr(16 * 8, 8));  // xpsr
  EXPECT_EQ(client_->ask("p15"), "E01");
}

TEST_F(GdbRemoteTarget, MemoryReadsAndWritesHexAndBinary) {
  EXPECT_EQ(client_->ask("m0,8"), gdb::le32_hex(kStackTop) + gdb::le32_hex(kResetPc | 1u));
  EXPECT_EQ(client_->ask("M20200000,4:01020304"), "OK");
  EXPECT_EQ(client_->ask("X20200004,0:"), "OK");
  EXPECT_EQ(client_->ask("X20200004,4:" + gdb::escape_binary("$#}*")), "OK");
  EXPECT_EQ(client_->ask("m20200000,8"), "0102030424237d2a");
  EXPECT_EQ(client_->ask("m30000000,4"), "E14");
  EXPECT_EQ(client_->ask("M20200000,4:0102"), "E01");  // length mismatch
}

TEST_F(GdbRemoteTarget, BreakpointsReportTheirKindAndStepMovesOn) {
  EXPECT_EQ(client_->ask("Z0,42,2"), "OK");
  EXPECT_TRUE(client_->ask("c").starts_with("T05swbreak:;"));
  EXPECT_EQ(pc(), kLoopPc);
  EXPECT_EQ(client_->ask("z0,42,2"), "OK");
  EXPECT_EQ(client_->ask("Z1,44,2"), "OK");
  EXPECT_TRUE(client_->ask("vCont;c").starts_with("T05hwbreak:;"));
  EXPECT_EQ(pc(), kBranchPc);
  // Continuing from a breakpoint makes progress and comes back round to it.
  EXPECT_TRUE(client_->ask("c").starts_with("T05hwbreak:;"));
  EXPECT_EQ(pc(), kBranchPc);
  EXPECT_EQ(client_->ask("z1,44,2"), "OK");
  const std::string stepped = client_->ask("vCont;s:1");
  EXPECT_TRUE(stepped.starts_with("T05")) << stepped;
  EXPECT_EQ(stepped.find("break"), std::string::npos);
  EXPECT_EQ(pc(), kLoopPc);
  EXPECT_EQ(client_->ask("Z2,20200000,4"), "");  // watchpoints are not offered
}

TEST_F(GdbRemoteTarget, CtrlCStopsARunningCore) {
  client_->send_raw(gdb::frame("c"));
  client_->send_raw(std::string(1, gdb::kInterruptByte));
  EXPECT_TRUE(client_->reply().starts_with("T02"));
  const uint32_t stopped_at = pc();
  EXPECT_TRUE(stopped_at == kLoopPc || stopped_at == kBranchPc) << stopped_at;
}

// Packets sent while the core runs (GDB sends none) neither pile up nor hold
// back the Ctrl-C behind them.
TEST_F(GdbRemoteTarget, CtrlCAfterAFloodDuringTheRunStopsIt) {
  client_->send_raw(gdb::frame("c"));
  client_->send_raw(packets(512 * 1024 / 6, "qC"));  // more than a socket buffer holds
  client_->send_raw(std::string(1, gdb::kInterruptByte));
  EXPECT_TRUE(client_->reply().starts_with("T02"));
  EXPECT_EQ(kept_qc_packets(*client_), gdb::Inbox::kRunQueueLimit);
  EXPECT_EQ(client_->ask("qC"), "QC1");
}

// With the flood and the 0x03 already in the socket when the run starts, the
// first look at it, one slice in, must stop the core. (Without acks: the socket
// pair's buffer would fill with them.)
TEST(GdbRemoteTargetFlood, CtrlCBehindAFloodStopsAtTheFirstLook) {
  Board board;
  load_program(board.machine());
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  gdb::Connection stub_side(fds[0]);
  Client client(fds[1]);
  client.send_raw(gdb::frame("QStartNoAckMode") + gdb::frame("c") + packets(10'000, "qC") + gdb::kInterruptByte);
  const uint64_t cycles_before = board.machine().cycles();
  gdb::RemoteTarget target(board.machine(), stub_side);
  std::thread server([&] { target.run(); });
  EXPECT_EQ(client.reply(), "OK");
  client.stop_acking();
  EXPECT_TRUE(client.reply().starts_with("T02"));
  EXPECT_EQ(kept_qc_packets(client), gdb::Inbox::kRunQueueLimit);
  EXPECT_EQ(client.ask("k"), "OK");
  server.join();
  EXPECT_LT(board.machine().cycles() - cycles_before, 2 * gdb::RemoteTarget::kSliceCycles);
}

TEST_F(GdbRemoteTarget, SemihostingExitEndsTheProgramAndKillEndsTheConnection) {
  EXPECT_EQ(client_->ask("Pf=" + gdb::le32_hex(kExitPc)), "OK");
  EXPECT_EQ(client_->ask("c"), "W00");
  EXPECT_EQ(client_->ask("?"), "W00");
  end_debugging("k");
  EXPECT_EQ(serve_result_, 0);
  EXPECT_EQ(client_->reply(), "<closed>");
}

// The bad load faults; with no HardFault vector the core locks up.
TEST_F(GdbRemoteTarget, AFaultThatLocksUpStopsWithSigsegv) {
  EXPECT_EQ(client_->ask("Pf=" + gdb::le32_hex(kBadLoadPc)), "OK");
  EXPECT_TRUE(client_->ask("c").starts_with("T0b"));
}

TEST_F(GdbRemoteTarget, DetachLetsTheProgramRunToItsEndWithoutBreakpoints) {
  EXPECT_EQ(client_->ask("Pf=" + gdb::le32_hex(kExitPc)), "OK");
  EXPECT_EQ(client_->ask("Z0,54,2"), "OK");  // on the BKPT; detaching must drop it
  end_debugging("D");
  EXPECT_EQ(stub_.last_stop().reason, Stop::Exit) << stub_.last_stop().message;
  EXPECT_EQ(serve_result_, 0);
}

// One debugger at a time: a second one is turned away at once (its connection
// refused or closed), not left waiting unanswered, and the first carries on.
TEST_F(GdbRemoteTarget, ASecondClientIsTurnedAwayAtOnce) {
  EXPECT_TRUE(client_->ask("?").starts_with("T05"));  // the first session is being served
  const int second = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval patience{5, 0};
  ::setsockopt(second, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(stub_.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(second, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(second, "+$?#3f", 6, MSG_NOSIGNAL);
    char byte;
    const ssize_t got = ::recv(second, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        << "the second client was left waiting (or answered)";
  } else {
    EXPECT_EQ(errno, ECONNREFUSED);
  }
  ::close(second);
  EXPECT_EQ(client_->ask("qAttached"), "1");
}

}  // namespace
}  // namespace vb
