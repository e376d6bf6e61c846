// The GDB stub on an arbitrary byte stream from a client: the packet reader
// keeps no payload beyond the advertised packet size, and the command handlers
// answer whatever arrives without crashing, on a board holding a program that
// exits at once (so that a continue ends quickly).
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Machine.h"
#include "gdb/GdbPacket.h"
#include "gdb/GdbRemoteTarget.h"
#include "gdb/GdbTransport.h"

namespace {

// Vector table, then at 0x40: movs r0,#0x18; ldr r1,=0x20026; bkpt 0xab
// (semihosting exit, status 0).
void load_exiting_program(vb::Machine& machine) {
  const uint32_t vectors[2] = {0x20208000u, 0x41u};
  const uint16_t exit[] = {0x2018, 0x4901, 0xBEAB, 0xE7FE, 0x0026, 0x0002};
  machine.load(0, vectors, sizeof vectors);
  machine.load(0x40, exit, sizeof exit);
  machine.reset();
}

void check_packet_reader(std::string_view bytes) {
  constexpr size_t kMax = 64;
  vb::gdb::PacketReader reader(kMax);
  for (char c : bytes) {
    const auto item = reader.feed(c);
    if (item && item->payload.size() > kMax) __builtin_trap();
  }
}

// The client's bytes wait in a socket whose other end is closed, so the stub
// reads them all, then sees the connection end. Its replies go into a socket
// nobody reads: they are dropped once its buffer fills, never waited for.
void serve_stream(std::string_view bytes) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(ends[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(ends[1], SHUT_WR);
  vb::Machine machine;
  load_exiting_program(machine);
  vb::gdb::Connection connection(ends[0]);
  vb::gdb::RemoteTarget target(machine, connection);
  (void)target.run();
  ::close(ends[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_packet_reader(bytes);
  serve_stream(bytes);
  return 0;
}
