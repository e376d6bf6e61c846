#include "pageserver/WebServer.h"

#include <civetweb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pageserver/ConnectionSocket.h"
#include "pageserver/PagePolicy.h"
#include "pageserver/PageReader.h"

namespace vb::web {
namespace {

WebServer& server_of(const mg_connection* connection) {
  return *static_cast<WebServer*>(mg_get_request_info(connection)->user_data);
}

void answer(mg_connection* connection, int status, const char* reason, const std::string& text) {
  mg_printf(connection,
            "HTTP/1.1 %d %s\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: %zu\r\n"
            "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n%s",
            status, reason, text.size(), text.c_str());
}

void refuse(mg_connection* connection) {
  answer(connection, 403, "Forbidden", "Forbidden: this board serves its own page only\n");
}

// A refused request is answered here; an allowed one goes on to the files.
int check_request(mg_connection* connection) {
  if (server_of(connection).allowed(connection)) return 0;
  refuse(connection);
  return 403;
}

int serve_page(mg_connection* connection, void*) { return server_of(connection).serve_page(connection); }

// An upgrade to the page's socket comes here, past begin_request.
int websocket_connect(const mg_connection* connection, void*) {
  WebServer& server = server_of(connection);
  auto* writable = const_cast<mg_connection*>(connection);
  if (!server.allowed(connection)) {
    refuse(writable);
    return 1;
  }
  if (server.has_room_for_a_page()) return 0;
  answer(writable, 503, "Service Unavailable",
         "This board has " + std::to_string(WebServer::kMaxPages) + " pages open, as many as it serves: close one\n");
  return 1;
}
// The page's frames are read here, on the worker civetweb gave the page, from
// the socket itself (ConnectionSocket.h says why); when the reader ends, the
// socket is shut, and civetweb's own reading ends at once and closes it.
void websocket_ready(mg_connection* connection, void*) {
  WebServer& server = server_of(connection);
  server.page_opened(connection);
  const std::optional<int> socket = socket_of(connection);
  if (!socket) return;  // civetweb reads it, and websocket_data bounds what it takes
  server.read_page(connection, *socket);
  shutdown(*socket, SHUT_RDWR);
}
void websocket_close(const mg_connection* connection, void*) { server_of(connection).page_closed(connection); }

int websocket_data(mg_connection* connection, int bits, char* data, size_t size, void*) {
  return server_of(connection).message(connection, bits, data, size) ? 1 : 0;
}

// One message to a page; a close carries status 1008 (policy) and the reason.
bool write_frame(mg_connection* page, PageOutbox::Frame kind, const std::string& bytes) {
  if (kind == PageOutbox::Frame::Close) {
    const std::string payload = close_payload(PageReader::kPolicyViolation, bytes);
    mg_websocket_write(page, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, payload.data(), payload.size());
    return false;
  }
  const int opcode = kind == PageOutbox::Frame::Text ? MG_WEBSOCKET_OPCODE_TEXT : MG_WEBSOCKET_OPCODE_BINARY;
  return mg_websocket_write(page, opcode, bytes.data(), bytes.size()) > 0;
}

bool is_loopback(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

std::string bracketed(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::optional<std::string> file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// The pages' readers see stopping_ and end first: civetweb waits for its
// workers, and each open page holds one in its reader.
WebServer::~WebServer() {
  stopping_.store(true, std::memory_order_relaxed);
  if (context_) mg_stop(context_);  // closes every page, each through page_closed
}

bool WebServer::start(const std::string& host, uint16_t port, const std::string& root, std::string* error) {
  mg_init_library(0);
  host_ = host;
  root_ = root;
  const std::string ports = bracketed(host) + ":" + std::to_string(port);
  const std::string threads = std::to_string(int(kMaxPages) + kRequestWorkers);
  const std::string request_timeout = std::to_string(kRequestTimeoutMs), ping_after = std::to_string(kPingAfterMs);
  const std::string headers = other_answers_headers();
  const char* options[] = {"listening_ports", ports.c_str(), "document_root", root.c_str(),
                           "enable_directory_listing", "no", "num_threads", threads.c_str(),
                           "request_timeout_ms", request_timeout.c_str(), "websocket_timeout_ms", ping_after.c_str(),
                           "enable_websocket_ping_pong", "yes", "additional_header", headers.c_str(), nullptr};
  mg_callbacks callbacks{};
  callbacks.begin_request = check_request;
  callbacks.log_message = [](const mg_connection*, const char*) { return 1; };  // said by start's error
  char message[256] = "";
  mg_init_data init{&callbacks, this, options};
  mg_error_data failure{};
  failure.text = message;
  failure.text_buffer_size = sizeof message;
  context_ = mg_start2(&init, &failure);
  if (!context_) {
    if (error) *error = "cannot listen on " + ports + (message[0] ? std::string(": ") + message : std::string());
    return false;
  }
  mg_set_websocket_handler(context_, "/ws", websocket_connect, websocket_ready, websocket_data, websocket_close, this);
  for (const char* page : {"/$", "/index.html$"}) mg_set_request_handler(context_, page, vb::web::serve_page, this);
  mg_server_port listening[4];
  if (mg_get_server_ports(context_, 4, listening) > 0) port_ = static_cast<uint16_t>(listening[0].port);
  const std::string suffix = ":" + std::to_string(port_);
  allowed_hosts_ = {bracketed(host) + suffix};
  if (is_loopback(host)) allowed_hosts_.push_back("localhost" + suffix);
  return true;
}

std::string WebServer::address() const { return "http://" + allowed_hosts_.front() + "/"; }

bool WebServer::allowed(const mg_connection* connection) const {
  const char* host = mg_get_header(connection, "Host");
  if (!host || std::find(allowed_hosts_.begin(), allowed_hosts_.end(), host) == allowed_hosts_.end()) return false;
  const char* origin = mg_get_header(connection, "Origin");
  return !origin || std::string(origin) == "http://" + std::string(host);
}

// ---- The board's side ------------------------------------------------------------

std::vector<std::string> WebServer::take_commands() {
  std::lock_guard lock(commands_mutex_);
  std::vector<std::string> taken(std::make_move_iterator(commands_.begin()), std::make_move_iterator(commands_.end()));
  commands_.clear();
  has_commands_.store(false, std::memory_order_release);
  return taken;
}

void WebServer::wait_for_command(int milliseconds) {
  std::unique_lock lock(commands_mutex_);
  command_arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !commands_.empty(); });
}

void WebServer::publish(WebUpdate update) {
  std::lock_guard lock(mutex_);
  remember(update);
  for (auto& [connection, outbox] : open_) outbox->add(update);
}

void WebServer::set_greeting(std::string json) {
  std::lock_guard lock(mutex_);
  greeting_ = std::move(json);
}

// ---- The server's side --------------------------------------------------------------

// A page is greeted and sent the history in the same hold of the lock that
// adds it to the open pages: no update can come between, nor be sent twice.
void WebServer::page_opened(mg_connection* connection) {
  auto outbox = std::make_unique<PageOutbox>(
      [connection](PageOutbox::Frame kind, const std::string& bytes) { return write_frame(connection, kind, bytes); });
  std::lock_guard lock(mutex_);
  if (open_.size() >= kMaxPages) {
    outbox->end("this board has " + std::to_string(kMaxPages) + " pages open, as many as it serves: close one");
  } else {
    outbox->send_first(greeting_);
    outbox->add(history());
  }
  open_.emplace(connection, std::move(outbox));
  pages_.store(int(open_.size()), std::memory_order_relaxed);
}

// The page's writer is stopped outside the lock: it may be waiting for a
// slow page, and the board must not wait with it.
void WebServer::page_closed(const mg_connection* connection) {
  std::unique_ptr<PageOutbox> closed;
  {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(connection);
    if (found == open_.end()) return;
    closed = std::move(found->second);
    open_.erase(found);
    pages_.store(int(open_.size()), std::memory_order_relaxed);
  }
}

// Only whole text messages the size of a command are read; anything else, or
// any message to a page the server has given up on, closes the socket.
bool WebServer::message(const mg_connection* connection, int bits, const char* data, size_t size) {
  const bool whole = (bits & 0x80) != 0;
  if ((bits & 0x0F) != MG_WEBSOCKET_OPCODE_TEXT || !whole || size > kMaxMessage) return false;
  {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(connection);
    if (found == open_.end() || found->second->given_up()) return false;
  }
  command(std::string(data, size));
  return true;
}

void WebServer::read_page(mg_connection* connection, int socket) {
  PageReader::Page page;
  page.message = [this, connection](std::string text) { return message(connection, 0x81, text.data(), text.size()); };
  page.send = [connection](PageReader::Opcode opcode, const std::string& payload) {
    return mg_websocket_write(connection, opcode, payload.data(), payload.size()) > 0;
  };
  page.finished = [this, connection] {
    if (stopping_.load(std::memory_order_relaxed)) return true;
    std::lock_guard lock(mutex_);
    const auto found = open_.find(connection);
    return found == open_.end() || found->second->finished();
  };
  PageReader(socket, kMaxMessage, kRequestTimeoutMs, kPingAfterMs, std::move(page)).run();
}

// A page that floods commands loses the excess rather than the host its memory.
void WebServer::command(std::string text) {
  {
    std::lock_guard lock(commands_mutex_);
    if (commands_.size() >= kMaxCommands) return;
    commands_.push_back(std::move(text));
    has_commands_.store(true, std::memory_order_release);
  }
  command_arrived_.notify_one();
}

int WebServer::serve_page(mg_connection* connection) const {
  const std::optional<std::string> page = file_text(root_ + "/index.html");
  if (!page) {
    answer(connection, 404, "Not Found", "Not found\n");
    return 404;
  }
  const std::string nonce = page_nonce();
  const std::string text = with_nonce(*page, nonce);
  mg_printf(connection,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %zu\r\n"
            "Content-Security-Policy: %s\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
            text.size(), page_policy(mg_get_header(connection, "Host"), nonce).c_str());
  if (std::strcmp(mg_get_request_info(connection)->request_method, "HEAD") != 0)
    mg_write(connection, text.data(), text.size());
  return 200;
}

WebUpdate WebServer::history() const {
  WebUpdate history;
  history.state_json = state_;
  history.console = console_tail_;
  history.pins.assign(pin_history_.begin(), pin_history_.end());
  history.lcd_rgb = lcd_;
  return history;
}

void WebServer::remember(const WebUpdate& update) {
  if (!update.state_json.empty()) state_ = update.state_json;
  console_tail_ += update.console;
  if (console_tail_.size() > kConsoleTail) console_tail_.erase(0, console_tail_.size() - kConsoleTail);
  pin_history_.insert(pin_history_.end(), update.pins.begin(), update.pins.end());
  if (!pin_history_.empty()) {
    const uint64_t newest = pin_history_.back().time_ns;
    while (newest - pin_history_.front().time_ns > kPinHistoryNs || pin_history_.size() > kMaxPinHistory)
      pin_history_.pop_front();
  }
  if (update.lcd_rgb) lcd_ = update.lcd_rgb;
}

}  // namespace vb::web
