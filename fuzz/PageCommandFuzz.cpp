// The live page's command path on what a page may send: the bytes of its
// socket read as WebSocket frames (the first input byte 0), or one text
// message (any other first byte) framed as a page frames it. Whatever is
// taken goes through the server's mailbox to the board's side, which applies
// it on a board running a program that idles; the board must go on running.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Board.h"
#include "pageserver/PageReader.h"
#include "pageserver/WebServer.h"
#include "pageserver/WebSession.h"

namespace {

// Vector table, then at 0x40: b . (the program waits for nothing, for ever).
void load_idle_program(vb::Board& board) {
  const uint32_t vectors[2] = {0x20208000u, 0x41u};
  const uint16_t idle[] = {0xE7FE};
  board.machine().load(0, vectors, sizeof vectors);
  board.machine().load(0x40, idle, sizeof idle);
  board.machine().reset();
}

std::string masked_text_frame(std::string_view text) {
  std::string frame = "\x81";
  if (text.size() < 126) {
    frame += char(0x80 | text.size());
  } else {
    frame += char(0x80 | 126);
    frame += char(text.size() >> 8);
    frame += char(text.size());
  }
  const char mask[4] = {0x0F, 0x1E, 0x2D, 0x3C};
  frame.append(mask, 4);
  for (size_t i = 0; i < text.size(); ++i) frame += char(text[i] ^ mask[i & 3]);
  return frame;
}

// The page's bytes wait in a socket whose other end is closed: the reader
// takes every frame in them, then sees the page go.
void read_page(std::string_view bytes, vb::web::WebServer& server) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(ends[1], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::shutdown(ends[1], SHUT_WR);
  vb::web::PageReader::Page page;
  page.message = [&server](std::string text) {
    server.command(std::move(text));
    return true;
  };
  page.send = [](vb::web::PageReader::Opcode, const std::string&) { return true; };
  page.finished = [] { return false; };
  vb::web::PageReader(ends[0], vb::web::WebServer::kMaxMessage, 1000, 1000, std::move(page)).run();
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  static vb::Board board;
  static vb::web::WebServer server;  // never started: its mailbox alone
  static vb::web::WebSession* session = [] {
    load_idle_program(board);
    return new vb::web::WebSession(board, server, vb::web::Speed::Fastest, vb::LidarSweep{300, 2000, 4000}, false);
  }();
  (void)session;
  read_page(data[0] == 0 ? rest : std::string_view(masked_text_frame(rest)), server);
  // Last, what lets the board run on whatever the input asked for (a pause).
  server.command("{\"cmd\":\"speed\",\"mode\":\"fast\"}");
  const vb::StopInfo stop = board.run_ms(2);
  if (stop.reason != vb::Stop::Limit) __builtin_trap();
  return 0;
}
