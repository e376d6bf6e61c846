#include "devices/TfLuna.h"

#include <algorithm>
#include <cmath>

namespace vb {

namespace {

constexpr Picos kPicosPerSecond = 1'000'000'000'000ull;
constexpr uint8_t kStatusOk = 0x00;

uint16_t clamp16(double value) { return uint16_t(std::clamp(std::lround(value), 0l, 65535l)); }

// Echo strength: strong and flat up close, falling with the square of the distance.
uint16_t strength_at(double mm) { return clamp16(100.0 + 2.0e8 / (mm * mm + 1.0e5)); }

}  // namespace

TfLuna::TfLuna(Machine& machine, SerialPeer& peer, DistanceProfile profile, TfLunaSettings saved)
    : machine_(machine),
      peer_(peer),
      profile_(std::move(profile)),
      settings_(saved),
      saved_(saved),
      boot_(machine),
      frame_(machine) {
  listener_ = peer_.add_listener([this](const std::string& all, size_t first_new) { received(all, first_new); });
  start_stream();
}

TfLuna::~TfLuna() { peer_.remove_listener(listener_); }

void TfLuna::set_corruption(double fraction, uint64_t seed) {
  corrupt_fraction_ = fraction;
  corrupt_random_ = SplitMix64(seed);
}

tfluna::Frame TfLuna::frame_at(Picos t) const {
  const double mm = profile_.at(t);
  const double distance = settings_.format == tfluna::kStandardMm ? mm : mm / 10.0;
  return tfluna::make_frame(clamp16(distance), strength_at(mm), clamp16(temperature_c_ * 100.0));
}

void TfLuna::reboot() {
  frame_.cancel();
  parser_.reset();
  settings_ = saved_;
  boot_.schedule_at(machine_.now() + kBootTime, [this] { start_stream(); });
}

void TfLuna::start_stream() {
  stream_start_ = machine_.now();
  stream_frames_ = 0;
  schedule_next_frame();
}

// Frame n of a stream starts at stream_start + n / rate, exactly, so the rate never drifts.
void TfLuna::schedule_next_frame() {
  if (settings_.frame_rate_hz == 0) {
    frame_.cancel();
    return;
  }
  const unsigned __int128 offset = (unsigned __int128)(stream_frames_ + 1) * kPicosPerSecond / settings_.frame_rate_hz;
  frame_.schedule_at(stream_start_ + Picos(offset), [this] {
    ++stream_frames_;
    send_frame();
    schedule_next_frame();
  });
}

// A frame due while a whole frame still waits for the line is dropped: the
// line cannot carry this rate.
void TfLuna::send_frame() {
  if (peer_.queued() >= tfluna::kFrameSize) return;
  tfluna::Frame frame = frame_at(machine_.now());
  if (corrupt_fraction_ > 0.0 && corrupt_random_.uniform() < corrupt_fraction_) corrupt(frame);
  peer_.send(std::string(frame.begin(), frame.end()));
  ++frames_sent_;
}

// One bit of a byte after the header: the frame is still found, and its sum cannot match.
void TfLuna::corrupt(tfluna::Frame& frame) {
  const size_t index = 2 + corrupt_random_.below(tfluna::kFrameSize - 2);
  frame[index] ^= uint8_t(1u << corrupt_random_.below(8));
  ++frames_corrupted_;
}

void TfLuna::received(const std::string& all, size_t first_new) {
  for (size_t i = first_new; i < all.size(); ++i) {
    if (booting()) continue;
    if (i < peer_.frames().size() && peer_.frames()[i].any_error()) {
      parser_.reset();  // a damaged character breaks the message
      continue;
    }
    if (auto command = parser_.take(uint8_t(all[i]))) execute(*command);
  }
}

void TfLuna::execute(const tfluna::Command& command) {
  commands_.push_back(command);
  const std::vector<uint8_t>& p = command.payload;
  switch (command.id) {
    case tfluna::kGetVersion:
      if (p.empty()) reply(command.id, {kVersion[0], kVersion[1], kVersion[2]});
      break;
    case tfluna::kSystemReset:
      reply(command.id, {kStatusOk});
      reboot();
      break;
    case tfluna::kFrameRate:
      if (p.size() != 2) break;
      settings_.frame_rate_hz = uint16_t(p[0] | p[1] << 8);
      reply(command.id, p);
      start_stream();
      break;
    case tfluna::kTrigger:
      if (p.empty()) send_frame();
      break;
    case tfluna::kOutputFormat:
      if (p.size() != 1 || (p[0] != tfluna::kStandardCm && p[0] != tfluna::kStandardMm)) break;
      settings_.format = tfluna::FormatCode(p[0]);
      reply(command.id, p);
      break;
    case tfluna::kRestoreDefaults:
      settings_ = saved_ = TfLunaSettings{};
      reply(command.id, {kStatusOk});
      start_stream();
      break;
    case tfluna::kSaveSettings:
      saved_ = settings_;
      reply(command.id, {kStatusOk});
      break;
    default:
      break;  // not a command this device knows: no answer
  }
}

void TfLuna::reply(uint8_t id, const std::vector<uint8_t>& payload) {
  const std::vector<uint8_t> message = tfluna::make_message(id, payload);
  peer_.send(std::string(message.begin(), message.end()));
}

}  // namespace vb
