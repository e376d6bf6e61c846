/*
 * Turns a page's updates into WebSocket messages and writes them from a thread of the page's own.
 * Callers queue text, updates or an ending under the mutex and wake that thread, which swaps the
 * queue out and writes it unlocked. Updates that arrive during a write merge into one pending
 * update, so a slow page gets fewer, larger messages. Ending the page or a failed write closes the
 * queue to further input for good.
 */
#include "pageserver/PageOutbox.h"

#include <nlohmann/json.hpp>

namespace vb::web {
namespace {

// The replace handler matters: by default dump() throws on invalid UTF-8, which raw console bytes
// may hold.
std::string text_json(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string pins_json(const std::vector<PinEdge>& pins) {
  std::string out = "[";
  for (const PinEdge& edge : pins) {
    if (out.size() > 1) out += ',';
    out += '[' + std::to_string(edge.time_ns) + ',' + std::to_string(edge.pin) + ',' + std::to_string(edge.level) + ']';
  }
  return out + ']';
}

void drop_oldest_pins(std::vector<PinEdge>& pins) {
  if (pins.size() > PageOutbox::kMaxPinEdges)
    pins.erase(pins.begin(), pins.end() - PageOutbox::kMaxPinEdges);
}

}  // namespace

std::string update_message(const WebUpdate& update) {
  // The state goes in unquoted, so it must already be JSON; an empty one becomes null to keep the
  // message parseable.
  return "{\"type\":\"update\",\"state\":" + (update.state_json.empty() ? "null" : update.state_json) +
         ",\"console\":" + text_json(update.console) + ",\"pins\":" + pins_json(update.pins) + "}";
}

PageOutbox::PageOutbox(Writer writer) : writer_(std::move(writer)), thread_([this] { run(); }) {}

PageOutbox::~PageOutbox() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the thread cannot miss the wake-up between testing its condition and
    // going to sleep. Anything still queued is then dropped unsent.
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PageOutbox::send_first(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (ending_ || failed_) return;
    first_ = std::move(text);
  }
  wake_.notify_one();
}

void PageOutbox::add(const WebUpdate& update) {
  {
    std::lock_guard lock(mutex_);
    if (ending_ || failed_) return;
    if (pending_) {
      WebUpdate copy = update;
      pending_->merge(std::move(copy));
    } else {
      pending_ = update;
    }
    drop_oldest_pins(pending_->pins);
    // Exactly 1,048,576 bytes may wait; one more ends the page. A batch already taken by the
    // thread no longer counts.
    if (pending_->console.size() > kMaxConsoleBytes)
      end_locked("the page fell behind the board's console by more than " + std::to_string(kMaxConsoleBytes) +
                 " bytes and was closed; reload it");
  }
  wake_.notify_one();
}

void PageOutbox::end(std::string reason) {
  {
    std::lock_guard lock(mutex_);
    end_locked(std::move(reason));
  }
  wake_.notify_one();
}

void PageOutbox::end_locked(std::string reason) {
  // The first reason wins; later calls change nothing.
  if (ending_ || failed_) return;
  ending_ = true;
  first_.clear();
  pending_.reset();
  last_ = std::move(reason);
}

bool PageOutbox::given_up() const {
  std::lock_guard lock(mutex_);
  return ending_ || failed_;
}

bool PageOutbox::finished() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

size_t PageOutbox::queued_console() const {
  std::lock_guard lock(mutex_);
  return pending_ ? pending_->console.size() : 0;
}

size_t PageOutbox::queued_pins() const {
  std::lock_guard lock(mutex_);
  return pending_ ? pending_->pins.size() : 0;
}

// The queue is taken whole under the lock and written without it, so the
// board's side only ever waits for a swap.
void PageOutbox::run() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !first_.empty() || pending_ || !last_.empty(); });
      if (stopping_ || failed_) return;
      // Swapping with an empty batch also clears the members, so the next wait sleeps until
      // something new is queued.
      std::swap(batch.first, first_);
      std::swap(batch.update, pending_);
      std::swap(batch.last, last_);
    }
    if (!write(batch)) {
      std::lock_guard lock(mutex_);
      failed_ = true;
      // Frees what was queued while the failing write was under way.
      pending_.reset();
      return;
    }
  }
}

bool PageOutbox::write(const Batch& batch) {
  if (!batch.first.empty() && !writer_(Frame::Text, batch.first)) return false;
  if (batch.update) {
    if (!writer_(Frame::Text, update_message(*batch.update))) return false;
    const auto& lcd = batch.update->lcd_rgb;
    if (lcd && !writer_(Frame::Binary, std::string(lcd->begin(), lcd->end()))) return false;
  }
  if (batch.last.empty()) return true;
  writer_(Frame::Text, "{\"type\":\"ended\",\"reason\":" + text_json(batch.last) + "}");
  writer_(Frame::Close, batch.last);
  // False makes run() set failed_, which is how finished() learns that the close was written.
  return false;  // nothing more goes to an ended page
}

}  // namespace vb::web
