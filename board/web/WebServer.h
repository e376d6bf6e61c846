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
// hands over an update (merged into the one not yet sent), take_commands()
// collects what the pages asked for. A sender thread writes the updates out,
// so a slow page never holds the board up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "web/WebUpdate.h"

struct mg_context;
struct mg_connection;

namespace vb::web {

class WebServer {
 public:
  // Console output and pin history kept for a page that opens later.
  static constexpr size_t kConsoleTail = 64 * 1024;
  static constexpr uint64_t kPinHistoryNs = 10'000'000'000;  // 10 s of board time
  static constexpr size_t kMaxCommands = 4096;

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
  void page_opened(mg_connection* connection);
  void page_closed(const mg_connection* connection);
  void command(std::string text);

 private:
  void send_loop();
  void greet(mg_connection* page, const std::string& greeting);
  void remember(const WebUpdate& update);
  static void send_update(mg_connection* page, const WebUpdate& update);

  mg_context* context_ = nullptr;
  std::string host_;
  uint16_t port_ = 0;
  std::vector<std::string> allowed_hosts_;

  std::atomic<int> pages_{0};
  std::atomic<bool> has_commands_{false};
  std::mutex commands_mutex_;
  std::condition_variable command_arrived_;
  std::deque<std::string> commands_;

  // The mailbox, held only for a moment by either side.
  std::mutex mutex_;
  std::condition_variable wake_sender_;
  std::set<mg_connection*> new_;
  std::optional<WebUpdate> unsent_;
  std::string greeting_;
  bool stopping_ = false;
  // The open pages, held while the sender writes to them, so none closes meanwhile.
  std::mutex pages_mutex_;
  std::set<mg_connection*> open_;
  // The sender's own: what a page that opens later is sent first.
  std::string state_, console_tail_;
  std::deque<PinEdge> pin_history_;
  std::optional<std::vector<uint8_t>> lcd_;
  std::thread sender_;
};

}  // namespace vb::web
