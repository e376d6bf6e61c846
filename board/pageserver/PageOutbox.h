// What one open page has yet to be sent, and the thread that sends it.
//
// The queue is bounded whatever the page does: a later state and picture
// replace earlier ones, pin changes past kMaxPinEdges drop the oldest (the
// page's logic view shows a gap), and console bytes, the only ones that must
// not be lost, past kMaxConsoleBytes end the page instead: what is queued is
// dropped and the page is sent a last message saying why, then a close. A
// page that takes its bytes slowly holds up only its own thread; one whose
// write fails (it took nothing for the server's write time-out) is given up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pageserver/WebUpdate.h"

namespace vb::web {

class PageOutbox {
 public:
  static constexpr size_t kMaxConsoleBytes = 1024 * 1024;
  static constexpr size_t kMaxPinEdges = 100'000;

  enum class Frame { Text, Binary, Close };
  // Writes one message to the page, blocking while the page is slow; false
  // when the page can take nothing more.
  using Writer = std::function<bool(Frame kind, const std::string& bytes)>;

  explicit PageOutbox(Writer writer);
  ~PageOutbox();  // after the write in progress, if any
  PageOutbox(const PageOutbox&) = delete;
  PageOutbox& operator=(const PageOutbox&) = delete;

  // A message sent before any update (the greeting).
  void send_first(std::string text);
  void add(const WebUpdate& update);
  // Ends the page: what is queued is dropped, `reason` is sent as the last
  // message, then a close.
  void end(std::string reason);
  // The page is ended or its writes failed: it is sent nothing more.
  bool given_up() const;
  // Its thread has ended: the page's last message is written, or a write failed.
  bool finished() const;
  // Console bytes and pin changes queued, for the tests of the bounds.
  size_t queued_console() const;
  size_t queued_pins() const;

 private:
  struct Batch {
    std::string first;
    std::optional<WebUpdate> update;
    std::string last;
  };
  void run();
  bool write(const Batch& batch);
  void end_locked(std::string reason);

  Writer writer_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string first_, last_;
  std::optional<WebUpdate> pending_;
  bool ending_ = false, failed_ = false, stopping_ = false;
  std::thread thread_;
};

// The update as the page reads it: one JSON text message.
std::string update_message(const WebUpdate& update);

}  // namespace vb::web
