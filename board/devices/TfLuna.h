// The TF-Luna lidar on the far side of a serial line (UART2 on the board),
// speaking through a SerialPeer at the peer's baud rate (115200 8N1).
//
// From power-on (construction) it streams standard 9-byte frames at its frame
// rate (100 Hz from the factory) with the distance of its profile at each
// frame's start, in centimetres until told to use millimetres, a strength that
// falls with the distance, and its chip temperature in 0.01 °C. It acts on the
// commands a host sends (0x5A messages with a valid checksum) and answers as
// the device does: output format (standard frame in cm or mm; other codes are
// ignored), frame rate (0 stops the stream; a trigger command then asks for
// one frame), save settings, restore factory settings, version, and system
// reset, after which it is deaf and silent for kBootTime and then streams with
// the saved settings. Optionally a seeded, repeatable fraction of frames is
// corrupted (one bit flipped after the header) so that their checksum fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip/ScheduledEvent.h"
#include "devices/Random.h"
#include "devices/SerialPeer.h"
#include "devices/TfLunaProfile.h"
#include "devices/TfLunaProtocol.h"

namespace vb {

struct TfLunaSettings {
  tfluna::FormatCode format = tfluna::kStandardCm;
  uint16_t frame_rate_hz = 100;  // 0: frames only on a trigger command
  bool operator==(const TfLunaSettings&) const = default;
};

class TfLuna {
 public:
  static constexpr Picos kBootTime = 20 * kPicosPerMs;
  // The distances the device measures: 0.2 m to 8 m.
  static constexpr double kNearestMm = 200, kFarthestMm = 8000;
  static constexpr uint8_t kVersion[3] = {0x03, 0x00, 0x02};  // the answer's payload to kGetVersion

  // Powered and streaming from now on with `saved` (the factory settings
  // unless the device was configured and saved before).
  TfLuna(Machine& machine, SerialPeer& peer, DistanceProfile profile = DistanceProfile::constant(1000.0),
         TfLunaSettings saved = {});
  ~TfLuna();
  TfLuna(const TfLuna&) = delete;
  TfLuna& operator=(const TfLuna&) = delete;

  void set_profile(DistanceProfile profile) { profile_ = std::move(profile); }
  void set_distance(double mm) { profile_ = DistanceProfile::constant(mm); }
  const DistanceProfile& profile() const { return profile_; }
  // Corrupts each frame with probability `fraction`, drawn from `seed`.
  void set_corruption(double fraction, uint64_t seed);
  void set_temperature(double celsius) { temperature_c_ = celsius; }
  // Restarts the device as its system-reset command does: deaf and silent for
  // kBootTime, then streaming with the saved settings, the first frame one
  // period later. A frame already on the line still finishes.
  void restart() { reboot(); }

  const TfLunaSettings& settings() const { return settings_; }
  const TfLunaSettings& saved_settings() const { return saved_; }
  bool booting() const { return boot_.pending(); }
  uint64_t frames_sent() const { return frames_sent_; }
  uint64_t frames_corrupted() const { return frames_corrupted_; }
  // Every command accepted (checksum good, not while booting), in order.
  const std::vector<tfluna::Command>& commands() const { return commands_; }


 private:
  // The frame for time `t` with the current settings, intact.
  tfluna::Frame frame_at(Picos t) const;
  void reboot();
  void start_stream();
  void schedule_next_frame();
  void send_frame();
  void corrupt(tfluna::Frame& frame);
  void received(const std::string& all, size_t first_new);
  void execute(const tfluna::Command& command);
  void reply(uint8_t id, const std::vector<uint8_t>& payload);

  Machine& machine_;
  SerialPeer& peer_;
  DistanceProfile profile_;
  int listener_;
  tfluna::CommandParser parser_;
  TfLunaSettings settings_, saved_;
  ScheduledEvent boot_, frame_;
  Picos stream_start_ = 0;
  uint64_t stream_frames_ = 0;  // frames sent since stream_start_
  double temperature_c_ = 25.0;
  double corrupt_fraction_ = 0.0;
  SplitMix64 corrupt_random_{0};
  uint64_t frames_sent_ = 0, frames_corrupted_ = 0;
  std::vector<tfluna::Command> commands_;
};

}  // namespace vb
