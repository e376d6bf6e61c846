/*
 * Ties the board to the live page from a tick event that schedules itself again after each run. A
 * tick applies the pages' waiting commands, holds the board if it is paused, starts or stops the
 * recording that open pages need, types, publishes and last waits for the wall clock. Commands
 * change the board directly, and publish reads back what came of them, so a page learns the effect
 * of its command from the next state. The order of kTracedPins is shared by the greeting's pin
 * names, the state's levels and the index in each pin change.
 */
#include "pageserver/WebSession.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "devices/TfLuna.h"
#include "session/OptionValues.h"

namespace vb::web {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Indexed by LedIndex here and in state_json, so it needs an entry for every LED, in that order.
constexpr const char* kLedNames[] = {"LED1", "blue", "red", "green"};

double ms_of(Picos time) { return double(time) / double(kPicosPerMs); }

int traced_index(Pin pin) {
  const auto found = std::find(kTracedPins.begin(), kTracedPins.end(), pin);
  return found == kTracedPins.end() ? -1 : int(found - kTracedPins.begin());
}

// Each traced pin by its name, and what the LaunchPad wires to it, if anything.
std::string pin_label(LaunchPad& launchpad, Pin pin) {
  // The first match wins: a pin wired to an LED gets the LED's name and the buttons are not looked
  // at.
  std::string label = pin_name(pin);
  for (unsigned i = 0; i < LaunchPadDevices::kLedCount; ++i)
    if (launchpad.led(LaunchPadDevices::LedIndex(i)).pin() == pin) return label + " " + kLedNames[i];
  for (Button* button : {&launchpad.s1(), &launchpad.s2()})
    if (button->pin() == pin) return label + " " + button->name();
  return label;
}

std::string greeting(LaunchPad& launchpad, const LidarSweep& sweep) {
  json pins = json::array();
  for (Pin pin : kTracedPins) pins.push_back(pin_label(launchpad, pin));
  return json{{"type", "hello"},
              {"pins", pins},
              {"lcd", {{"width", St7735::kWidth}, {"height", St7735::kHeight}}},
              {"lidar", {{"min", TfLuna::kNearestMm}, {"max", TfLuna::kFarthestMm},
                         {"sweep", {{"near", sweep.near_mm}, {"far", sweep.far_mm}, {"periodMs", sweep.period_ms}}}}},
              {"ir", {{"min", 70}, {"max", 800}}}}
      .dump();
}

}  // namespace

std::optional<Speed> parse_speed(const std::string& name) {
  if (name == "pause") return Speed::Paused;
  if (name == "real") return Speed::RealTime;
  if (name == "fast") return Speed::Fastest;
  return std::nullopt;
}

// The member values come first because the greeting reads sweep_. The published time pair starts
// at now, so the first speed shown covers the time since construction.
WebSession::WebSession(Board& board, WebServer& server, Speed speed, LidarSweep sweep, bool sweeping)
    : board_(board),
      server_(server),
      speed_(speed),
      sweep_(sweep),
      sweeping_(sweeping),
      typing_(board),
      tick_event_(board.machine()),
      share_event_(board.machine()),
      kernel_(KernelView::of(board)) {
  server_.set_greeting(greeting(board.launchpad(), sweep_));
  set_speed(speed);
  published_board_ = board_.now();
  published_wall_ = Clock::now();
  tick_event_.schedule_at(board_.now() + kTick, [this] { tick(); });
}

WebSession::~WebSession() = default;

// Commands come before the pause check so that a pause takes hold in the tick that reads it.
// follow_pages comes before publish so that a page that has just opened has its pin recorder by
// the first update.
void WebSession::tick() {
  if (server_.has_commands()) apply_commands();
  if (speed_ == Speed::Paused) wait_while_paused();
  follow_pages();
  typing_.type_next();
  if (server_.pages() > 0 && Clock::now() - published_wall_ >= kPublishPeriod) publish();
  if (speed_ == Speed::RealTime) keep_pace();
  tick_event_.schedule_at(board_.now() + kTick, [this] { tick(); });
}

// ---- Commands --------------------------------------------------------------------------

void WebSession::apply_commands() {
  for (const std::string& text : server_.take_commands()) apply(text);
}

// A command the board does not understand is dropped: a page cannot stop the run.
void WebSession::apply(const std::string& text) {
  // With exceptions switched off, bad JSON parses to a discarded value, which is not an object, so
  // the next check drops it.
  const json command = json::parse(text, nullptr, false);
  if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string()) return;
  const std::string name = command["cmd"];
  // A missing or non-numeric value gives nothing and the command has no effect, while one out of
  // range is clamped: an "ir" distance of 5 becomes 20.
  const auto number = [&](const char* key, double low, double high) -> std::optional<double> {
    if (!command.contains(key) || !command[key].is_number()) return std::nullopt;
    return std::clamp(command[key].get<double>(), low, high);
  };
  // Anything but a true boolean counts as false, so "button" without "down" releases and "sweep"
  // without "on" stops the sweep.
  const auto flag = [&](const char* key) { return command.contains(key) && command[key].is_boolean() && command[key].get<bool>(); };
  if (name == "button" && command.contains("button") && command["button"].is_string())
    set_button(command["button"], flag("down"));
  else if (name == "lidar") {
    if (const auto mm = number("mm", TfLuna::kNearestMm, TfLuna::kFarthestMm)) {
      // A fixed target ends the sweep, and the state sent to the pages must say so.
      sweeping_ = false;
      board_.lidar().set_distance(*mm);
    }
  } else if (name == "sweep")
    set_lidar_sweep(flag("on"));
  else if (name == "ir") {
    if (const auto mm = number("mm", 20, 2000)) board_.launchpad().infrared().set_distance(*mm);
  } else if (name == "type" && command.contains("text") && command["text"].is_string()) {
    const std::string typed = command["text"];
    // Text that does not fit is dropped whole, not cut: with 65,000 characters pending, 600 more
    // would make 65,600, over the limit of 65,536.
    if (typing_.pending() + typed.size() <= kMaxPendingTyping) typing_.add(typed);
  } else if (name == "speed" && command.contains("mode") && command["mode"].is_string()) {
    if (const auto speed = parse_speed(command["mode"])) set_speed(*speed);
  }
}

// Also called with the speed unchanged, to restart the pace from this moment. Doing so on leaving
// a pause keeps the paused time from counting as lag.
void WebSession::set_speed(Speed speed) {
  speed_ = speed;
  paced_from_board_ = board_.now();
  paced_from_wall_ = Clock::now();
}

void WebSession::set_button(const std::string& name, bool down) {
  if (name != "S1" && name != "S2") return;
  const int index = name == "S1" ? 0 : 1;
  Button& button = index == 0 ? board_.launchpad().s1() : board_.launchpad().s2();
  // Repeated presses or releases from the pages stop here. held_ records only what a page did, so
  // letting go when the pages close does not release a button that no page holds.
  if (down == held_[index]) return;
  held_[index] = down;
  if (down) button.press();
  else button.release();
}

void WebSession::set_lidar_sweep(bool on) {
  const Picos now = board_.now();
  // Read before the profile is replaced: switching the sweep off freezes the target at the
  // distance it has reached.
  const double here = board_.lidar().profile().at(now);
  sweeping_ = on;
  if (!on) return board_.lidar().set_distance(here);
  board_.lidar().set_profile(DistanceProfile::sweep(now, sweep_.near_mm, sweep_.far_mm,
                                                    board_time_from_ms(sweep_.period_ms).value_or(kPicosPerMs)));
}

// ---- Speed -------------------------------------------------------------------------------

// Real time: the board waits whenever it is ahead of the wall clock; one that
// fell far behind (a busy host) starts afresh rather than racing to catch up.
void WebSession::keep_pace() {
  // Both sides are in microseconds since set_speed. With the board at 50 ms and the wall at 48 ms,
  // ahead_us is 2000 and the wait is 2 ms. A lead of 1 ms or less is left to grow, and a wait that
  // a command cuts short is made up at later ticks, since the lead is measured afresh each time.
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - paced_from_wall_).count();
  const long long board = static_cast<long long>((board_.now() - paced_from_board_) / (kPicosPerMs / 1000));
  const long long ahead_us = board - wall;
  if (ahead_us < -200'000) return set_speed(Speed::RealTime);
  if (ahead_us > 1000) server_.wait_for_command(static_cast<int>(std::min<long long>(ahead_us / 1000, 100)));
}

void WebSession::wait_while_paused() {
  // Ends on a speed command or on interrupt(), which only sets a flag and wakes nobody, so the 100
  // ms timeout is what gets it noticed. The flag is never cleared: after it, a pause no longer
  // holds the board.
  while (speed_ == Speed::Paused && !interrupted_.load(std::memory_order_relaxed)) {
    server_.wait_for_command(100);
    apply_commands();
    follow_pages();
    if (server_.pages() > 0) publish();
  }
}

// ---- Updates ------------------------------------------------------------------------------

// The pin recorder and the share sampler run only while a page is open.
void WebSession::follow_pages() {
  // pins_ doubles as the memory of whether a page was open at the last call, so a second page
  // opening changes nothing.
  const bool open = server_.pages() > 0;
  if (open && !pins_) {
    pins_ = std::make_unique<PinRecorder>(board_.chip().pads(), std::vector<Pin>(kTracedPins.begin(), kTracedPins.end()));
    if (kernel_) schedule_share_sample();
  } else if (!open && pins_) {
    pins_.reset();
    share_event_.cancel();
    for (const char* name : {"S1", "S2"}) set_button(name, false);  // a closed page lets go
  }
}

void WebSession::schedule_share_sample() {
  // A xorshift generator: its state must never be zero, since zero would only yield zero. From a
  // nonzero seed it stays nonzero.
  share_random_ ^= share_random_ << 13;
  share_random_ ^= share_random_ >> 17;
  share_random_ ^= share_random_ << 5;
  // From 50 us, when the remainder is 0, to about 149.9 us, when it is 1023.
  const Picos gap = kShareSample / 2 + (share_random_ % 1024) * (kShareSample / 1024);
  share_event_.schedule_at(board_.now() + gap, [this] {
    kernel_->sample();
    schedule_share_sample();
  });
}

void WebSession::publish() {
  WebUpdate update;
  update.state_json = state_json();
  const std::string& console = board_.console_output();
  // substr throws when its start lies past the end, hence the min.
  update.console = console.substr(std::min(console_sent_, console.size()));
  console_sent_ = console.size();
  if (pins_) {
    // Times go from picoseconds to nanoseconds. Clearing the recorder afterwards makes each change
    // go out once.
    for (const PinChange& change : pins_->changes())
      update.pins.push_back({change.time / 1000, uint8_t(traced_index(change.pin)), uint8_t(change.level)});
    pins_->clear();
  }
  const St7735& panel = board_.launchpad().lcd().panel();
  // Comparing the counter saves copying the picture into updates where nothing was drawn. It
  // starts at UINT64_MAX, which no real count reaches, so the first update carries the picture.
  if (panel.changes() != lcd_changes_sent_) {
    lcd_changes_sent_ = panel.changes();
    std::vector<uint8_t> rgb;
    rgb.reserve(St7735::kWidth * St7735::kHeight * 3);
    for (const Rgb& pixel : panel.picture()) rgb.insert(rgb.end(), {pixel.r, pixel.g, pixel.b});
    update.lcd_rgb = std::move(rgb);
  }
  server_.publish(std::move(update));
}

// Call it once per update: it moves the starting point of the speed measurement. 20 ms of board
// time over 40 ms of wall time shows as 0.5.
std::string WebSession::state_json() {
  const Picos now = board_.now();
  const auto wall = Clock::now();
  const double wall_ms = std::chrono::duration<double, std::milli>(wall - published_wall_).count();
  const double speed = wall_ms > 0 ? ms_of(now - published_board_) / wall_ms : 0;
  published_board_ = now;
  published_wall_ = wall;
  json leds = json::array(), levels = json::array();
  for (unsigned i = 0; i < LaunchPadDevices::kLedCount; ++i)
    leds.push_back({{"name", kLedNames[i]}, {"on", board_.launchpad().led(LaunchPadDevices::LedIndex(i)).on()}});
  for (Pin pin : kTracedPins) levels.push_back(int(board_.chip().pads().level(pin)));
  // In the order of the Speed enumerators, with the words parse_speed accepts.
  static constexpr const char* kSpeedNames[] = {"pause", "real", "fast"};
  json state{{"timeNs", now / 1000},
             {"speed", speed},
             {"mode", kSpeedNames[int(speed_)]},
             {"leds", leds},
             {"levels", levels},
             {"buttons", {{"S1", board_.launchpad().s1().contact_closed()}, {"S2", board_.launchpad().s2().contact_closed()}}},
             {"lidar", {{"mm", board_.lidar().profile().at(now)}, {"sweep", sweeping_}}},
             {"ir", {{"mm", board_.launchpad().infrared().distance_at(now)}}},
             {"typing", typing_.pending()}};
  if (kernel_) state["kernel"] = kernel_->read();
  // By default dump throws on text that is not valid UTF-8; this handler substitutes a replacement
  // character instead.
  return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vb::web
