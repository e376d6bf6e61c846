// The board's side of the live page, on the board's own thread: an event every
// kTick of board time applies the pages' commands (buttons, the lidar's and
// the infrared sensor's targets, typing on the console, the speed), keeps the
// board to the chosen speed, and, while a page is open and kPublishPeriod of
// wall time has passed, publishes an update: board time and speed, LEDs,
// buttons, sensor targets, the kernel's view, the console's new output, the
// traced pins' changes and the LCD's picture when it changed.
//
// The page's typing is paced as the terminal's is (PacedTyping), in a queue of
// its own: text typed on both at once interleaves character by character.
//
// With no page open a tick costs a few loads and the clock on the wall; the
// pin recorder and the share sampler exist only while a page is open. The
// instruction loop is never touched, and the server's threads are met only
// at a tick, through WebServer's mailbox.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "Board.h"
#include "chip/ScheduledEvent.h"
#include "devices/PinRecorder.h"
#include "pageserver/KernelView.h"
#include "pageserver/WebServer.h"
#include "session/PacedTyping.h"
#include "session/Stimuli.h"

namespace vb::web {

enum class Speed { Paused, RealTime, Fastest };
std::optional<Speed> parse_speed(const std::string& name);  // "pause", "real", "fast"

class WebSession {
 public:
  static constexpr Picos kTick = kPicosPerMs;
  // 25 updates a second: the LCD shows at 20 frames a second or more even when
  // an update waits for the next tick.
  static constexpr auto kPublishPeriod = std::chrono::milliseconds(40);
  static constexpr size_t kMaxPendingTyping = 64 * 1024;
  // The processor-share sampler's interval: irregular, so that it never locks
  // onto a periodic task, and about kShareSample on average.
  static constexpr Picos kShareSample = 100'000'000;  // 100 us

  // `sweep`: the lidar's sweep when the page switches it on; `sweeping`: it is on.
  WebSession(Board& board, WebServer& server, Speed speed, LidarSweep sweep, bool sweeping);
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  // Async-signal-safe: ends a pause so that a stop request is seen.
  static void interrupt() { interrupted_.store(true, std::memory_order_relaxed); }
  Speed speed() const { return speed_; }

 private:
  void tick();
  void apply_commands();
  void apply(const std::string& text);
  void set_speed(Speed speed);
  void set_button(const std::string& name, bool down);
  void set_lidar_sweep(bool on);
  void keep_pace();
  void wait_while_paused();
  void follow_pages();
  void publish();
  std::string state_json();
  void schedule_share_sample();

  Board& board_;
  WebServer& server_;
  Speed speed_;
  LidarSweep sweep_;
  bool sweeping_ = false;
  PacedTyping typing_;
  ScheduledEvent tick_event_, share_event_;
  std::optional<KernelView> kernel_;
  std::unique_ptr<PinRecorder> pins_;
  size_t console_sent_ = 0;
  uint64_t lcd_changes_sent_ = UINT64_MAX;
  bool held_[2] = {false, false};  // S1, S2 held down by a page
  uint32_t share_random_ = 0x2545F491;
  // Pace: board time and wall time when the speed was last set.
  Picos paced_from_board_ = 0;
  std::chrono::steady_clock::time_point paced_from_wall_;
  // Speed shown: board and wall time at the last update.
  Picos published_board_ = 0;
  std::chrono::steady_clock::time_point published_wall_;
  static inline std::atomic<bool> interrupted_{false};
};

}  // namespace vb::web
