// Stimuli given on the command line: button presses at simulated times, the
// infrared sensor's and the lidar's distances, fixed analog inputs.
#pragma once

#include <optional>
#include <string>

#include "core/Machine.h"

namespace vb {

class Board;
class Button;

// "S2@120" presses S2 at 120 ms for the default hold; "S1@5+200" holds S1 for 200 ms.
struct ButtonPress {
  int button = 2;          // 1 or 2
  double at_ms = 0;        // simulated time of the press
  double hold_ms = 50;     // how long it stays pressed
};

std::optional<ButtonPress> parse_button_press(const std::string& text);

// "5=1.65": 1.65 V on ADC0 channel 5 (any channel but the sensor's 3).
struct ChannelVoltage {
  unsigned channel = 0;
  double volts = 0;
};

std::optional<ChannelVoltage> parse_channel_voltage(const std::string& text);

// "300": the sensor's target at 300 mm from the start; "500@100": at 500 mm from 100 ms on.
struct DistancePoint {
  double mm = 0;
  double at_ms = 0;
};

std::optional<DistancePoint> parse_distance_point(const std::string& text);

// "300:2000:8000": the lidar's target sweeps from 300 mm out to 2000 mm and
// back every 8000 ms, from the start; both distances within the TF-Luna's
// range (TfLuna::kNearestMm to kFarthestMm), the nearer first.
struct LidarSweep {
  double near_mm = 0, far_mm = 0;
  double period_ms = 0;
};

std::optional<LidarSweep> parse_lidar_sweep(const std::string& text);

// Closes the button's contact at `at` and opens it `hold` later.
void press_for(Button& button, Picos at, Picos hold);

// Schedules the press and its release on the board's button.
void schedule_press(Board& board, const ButtonPress& press);

}  // namespace vb
