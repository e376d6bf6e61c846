// The live page's server: an HTTP and WebSocket server (civetweb) on its own
// threads. It serves the page's files from one directory and one WebSocket,
// /ws, that streams the board's updates to every open page and passes the
// pages' commands to the board.
//
// Every request and every WebSocket upgrade must name this server in its Host
// header (the address it listens on, or localhost for a loopback address, with
// the port), and may carry an Origin only if it is this server's own page: a
// page from anywhere else in the user's browser gets 403 and cannot drive the
// board, nor can a DNS name rebound to loopback.
//
// The board's thread talks to the server through two cheap calls: publish()
// hands an update to every page's own bounded queue (PageOutbox), and
// take_commands() collects what the pages asked for. Each page has its own
// writer thread, so a slow page holds up neither the board nor the others.
//
// What a page or any other client can cost is bounded: kMaxPages pages (one
// more is refused with 503 and says why), each with its bounded queue; a
// command message of at most kMaxMessage bytes in one frame (a longer one, a
// fragment or a binary frame closes the socket, refused from its header:
// PageReader); kMaxCommands commands
// waiting; a request that is not whole within kRequestTimeoutMs, or a page
// that neither reads nor answers the server's pings, is dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pageserver/PageOutbox.h"
#include "pageserver/WebUpdate.h"

struct mg_context;
struct mg_connection;

namespace vb::web {

class WebServer {
 public:
  // Console output and pin history kept for a page that opens later.
  static constexpr size_t kConsoleTail = 64 * 1024;
  static constexpr uint64_t kPinHistoryNs = 10'000'000'000;  // 10 s of board time
  static constexpr size_t kMaxPinHistory = 100'000;
  static constexpr size_t kMaxCommands = 4096;
  static constexpr size_t kMaxPages = 4;
  static constexpr size_t kMaxMessage = 64 * 1024;
  // Worker threads besides the pages' own (each open page holds one).
  static constexpr int kRequestWorkers = 12;
  static constexpr int kRequestTimeoutMs = 3000;
  static constexpr int kPingAfterMs = 2000;

  WebServer() = default;
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens on host:port (port 0: any free one) and serves files from `root`.
  bool start(const std::string& host, uint16_t port, const std::string& root, std::string* error);
  uint16_t port() const { return port_; }
  std::string address() const;  // http://host:port/

  // --- The board's side ---
  int pages() const { return pages_.load(std::memory_order_relaxed); }
  bool has_commands() const { return has_commands_.load(std::memory_order_acquire); }
  std::vector<std::string> take_commands();
  void publish(WebUpdate update);
  // The first message a page gets, before the history: what does not change.
  void set_greeting(std::string json);
  // Wakes the board's thread when a command comes; it waits here while paused.
  void wait_for_command(int milliseconds);

  // --- The server's side (civetweb's callbacks) ---
  bool allowed(const mg_connection* connection) const;
  bool has_room_for_a_page() const { return pages() < int(kMaxPages); }
  void page_opened(mg_connection* connection);
  void page_closed(const mg_connection* connection);
  // A message from a page; false: the socket is to be closed.
  bool message(const mg_connection* connection, int bits, const char* data, size_t size);
  // Reads the page's frames from its socket until it closes or is refused.
  void read_page(mg_connection* connection, int socket);
  void command(std::string text);
  // The page itself, with this answer's policy.
  int serve_page(mg_connection* connection) const;

 private:
  WebUpdate history() const;
  void remember(const WebUpdate& update);

  mg_context* context_ = nullptr;
  std::string host_;
  uint16_t port_ = 0;
  std::vector<std::string> allowed_hosts_;

  std::atomic<int> pages_{0};
  std::atomic<bool> has_commands_{false};
  std::atomic<bool> stopping_{false};
  std::mutex commands_mutex_;
  std::condition_variable command_arrived_;
  std::deque<std::string> commands_;

  std::string root_;

  // The open pages and what a page that opens later is sent first; held only
  // while updates are queued, never while a page is written to.
  mutable std::mutex mutex_;
  std::map<const mg_connection*, std::unique_ptr<PageOutbox>> open_;
  std::string greeting_;
  std::string state_, console_tail_;
  std::deque<PinEdge> pin_history_;
  std::optional<std::vector<uint8_t>> lcd_;
};

}  // namespace vb::web
