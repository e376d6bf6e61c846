/*
 * Carries messages between the board's thread and the browser pages. Commands go from civetweb's
 * worker threads into commands_, where the board collects them; updates go from publish() into
 * unsent_, where the sender thread picks them up and writes them to the pages. A new page waits in
 * new_ until the sender has greeted it with what earlier updates left behind, then moves to open_.
 * address() needs a successful start() first, since that fills the list of accepted hosts.
 */
#include "web/WebServer.h"

#include <civetweb.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

namespace vb::web {
namespace {

WebServer& server_of(const mg_connection* connection) {
  return *static_cast<WebServer*>(mg_get_request_info(connection)->user_data);
}

constexpr char kRefusal[] = "Forbidden: this board serves its own page only\n";

void refuse(mg_connection* connection) {
  mg_printf(connection,
            "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n%s",
            sizeof kRefusal - 1, kRefusal);
}

// A refused request is answered here; an allowed one goes on to the files.
int check_request(mg_connection* connection) {
  // Returning 0 lets civetweb go on with the request; any other value tells it that the request
  // has been answered, here with status 403.
  if (server_of(connection).allowed(connection)) return 0;
  refuse(connection);
  return 403;
}

// An upgrade to the page's socket comes here, past begin_request.
int websocket_connect(const mg_connection* connection, void*) {
  if (server_of(connection).allowed(connection)) return 0;
  refuse(const_cast<mg_connection*>(connection));
  return 1;
}
void websocket_ready(mg_connection* connection, void*) { server_of(connection).page_opened(connection); }
void websocket_close(const mg_connection* connection, void*) { server_of(connection).page_closed(connection); }

int websocket_data(mg_connection* connection, int bits, char* data, size_t size, void*) {
  // The low four bits hold the frame's opcode and the top bit marks a final fragment: 0x81 & 0x0F
  // gives 1, a text frame.
  const int opcode = bits & 0x0F;
  if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
  if (opcode == MG_WEBSOCKET_OPCODE_TEXT) server_of(connection).command(std::string(data, size));
  return 1;
}

bool is_loopback(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

// An IPv6 address needs brackets so that its colons are not mistaken for the one before the port:
// ::1 with port 8080 becomes [::1]:8080.
std::string bracketed(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string pins_json(const std::vector<PinEdge>& pins) {
  nlohmann::json edges = nlohmann::json::array();
  for (const PinEdge& edge : pins) edges.push_back({edge.time_ns, edge.pin, edge.level});
  return edges.dump();
}

}  // namespace

// The sender is joined before mg_stop() because it writes to connections that civetweb owns.
// mg_stop() then ends the worker threads while the mutexes and sets their callbacks use still
// exist. Without a successful start() both steps are skipped.
WebServer::~WebServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_sender_.notify_all();
  if (sender_.joinable()) sender_.join();
  if (context_) mg_stop(context_);
}

bool WebServer::start(const std::string& host, uint16_t port, const std::string& root, std::string* error) {
  mg_init_library(0);
  host_ = host;
  const std::string ports = bracketed(host) + ":" + std::to_string(port);
  const char* options[] = {"listening_ports", ports.c_str(), "document_root", root.c_str(),
                           "enable_directory_listing", "no", "num_threads", "8",
                           "additional_header", "X-Content-Type-Options: nosniff", nullptr};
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
  mg_server_port listening[4];
  if (mg_get_server_ports(context_, 4, listening) > 0) port_ = static_cast<uint16_t>(listening[0].port);
  const std::string suffix = ":" + std::to_string(port_);
  allowed_hosts_ = {bracketed(host) + suffix};
  if (is_loopback(host)) allowed_hosts_.push_back("localhost" + suffix);
  sender_ = std::thread([this] { send_loop(); });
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
  // The flag is cleared under the same lock that command() holds when setting it, so it cannot
  // hide a command still in the queue.
  has_commands_.store(false, std::memory_order_release);
  return taken;
}

void WebServer::wait_for_command(int milliseconds) {
  std::unique_lock lock(commands_mutex_);
  // Testing the queue makes a command that came before the wait end it at once. The command stays
  // queued for take_commands().
  command_arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !commands_.empty(); });
}

void WebServer::publish(WebUpdate update) {
  {
    std::lock_guard lock(mutex_);
    if (unsent_) unsent_->merge(std::move(update));
    else unsent_ = std::move(update);
  }
  wake_sender_.notify_one();
}

void WebServer::set_greeting(std::string json) {
  std::lock_guard lock(mutex_);
  greeting_ = std::move(json);
}

// ---- The server's side --------------------------------------------------------------

void WebServer::page_opened(mg_connection* connection) {
  {
    std::lock_guard lock(mutex_);
    new_.insert(connection);
  }
  pages_.fetch_add(1, std::memory_order_relaxed);
  wake_sender_.notify_one();
}

void WebServer::page_closed(const mg_connection* connection) {
  auto* page = const_cast<mg_connection*>(connection);
  std::scoped_lock lock(mutex_, pages_mutex_);
  // The page may still be waiting for its greeting, so both sets are tried, and the count falls
  // only if one of them held it.
  if (open_.erase(page) + new_.erase(page) > 0) pages_.fetch_sub(1, std::memory_order_relaxed);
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

// The mailbox is emptied under mutex_, and the pages are written to under
// pages_mutex_ alone: the board never waits for a page to take its bytes.
void WebServer::send_loop() {
  for (;;) {
    std::set<mg_connection*> opened;
    std::optional<WebUpdate> update;
    std::string greeting;
    {
      std::unique_lock lock(mutex_);
      wake_sender_.wait(lock, [this] { return stopping_ || unsent_ || !new_.empty(); });
      if (stopping_) return;
      std::swap(opened, new_);
      std::swap(update, unsent_);
      greeting = greeting_;
    }
    std::lock_guard pages(pages_mutex_);
    // New pages are greeted before remember() takes in this update, then join open_ and receive it
    // with the others. The other order would send them its console text and pin edges twice.
    for (mg_connection* page : opened) greet(page, greeting);
    open_.insert(opened.begin(), opened.end());
    if (!update) continue;
    remember(*update);
    for (mg_connection* page : open_) send_update(page, *update);
  }
}

void WebServer::greet(mg_connection* page, const std::string& greeting) {
  WebUpdate history;
  history.state_json = state_;
  history.console = console_tail_;
  history.pins.assign(pin_history_.begin(), pin_history_.end());
  history.lcd_rgb = lcd_;
  mg_lock_connection(page);
  mg_websocket_write(page, MG_WEBSOCKET_OPCODE_TEXT, greeting.data(), greeting.size());
  mg_unlock_connection(page);
  send_update(page, history);
}

void WebServer::remember(const WebUpdate& update) {
  if (!update.state_json.empty()) state_ = update.state_json;
  console_tail_ += update.console;
  // Only the newest 65,536 bytes stay: a tail of 65,500 plus 100 new bytes loses its first 64.
  if (console_tail_.size() > kConsoleTail) console_tail_.erase(0, console_tail_.size() - kConsoleTail);
  pin_history_.insert(pin_history_.end(), update.pins.begin(), update.pins.end());
  if (!pin_history_.empty()) {
    // Edges must come in time order, as the subtraction is unsigned. With the newest at 12 s, an
    // edge at 1 s goes and one at 2 s stays. The newest differs from itself by 0, so the loop
    // cannot empty the deque.
    const uint64_t newest = pin_history_.back().time_ns;
    while (newest - pin_history_.front().time_ns > kPinHistoryNs) pin_history_.pop_front();
  }
  if (update.lcd_rgb) lcd_ = update.lcd_rgb;
}

void WebServer::send_update(mg_connection* page, const WebUpdate& update) {
  // The state is pasted in as it is, so it must already be valid JSON. Console text may hold
  // invalid UTF-8, which the replace handler substitutes where the default would throw.
  std::string text = "{\"type\":\"update\",\"state\":" + (update.state_json.empty() ? "null" : update.state_json) +
                     ",\"console\":" +
                     nlohmann::json(update.console).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                     ",\"pins\":" + pins_json(update.pins) + "}";
  mg_lock_connection(page);
  mg_websocket_write(page, MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size());
  if (update.lcd_rgb)
    mg_websocket_write(page, MG_WEBSOCKET_OPCODE_BINARY, reinterpret_cast<const char*>(update.lcd_rgb->data()),
                       update.lcd_rgb->size());
  mg_unlock_connection(page);
}

}  // namespace vb::web
