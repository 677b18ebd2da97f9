#pragma once
// The settings the scale link reads: the [Comm] keys and [Misc] Factor, as the settings file holds
// them (text, converted where used).
#include <array>
#include <string>

namespace quiln::weighing::scale {

// Blank when made; scaleSettingsOf() fills it from the settings variables, defaultScaleSettings()
// with the keys' defaults.
struct ScaleSettings {
  std::array<std::string, 4> ports;  // Port#1-4
  std::string defaultScale;          // Default
  double interval = 0;               // Timer, milliseconds
  std::string format;                // Format
  std::string minus;                 // Minus
  std::string statBit;               // StatBit
  std::string stable;                // Stable
  std::string zero;                  // Zero
  std::string factor;                // [Misc] Factor
  std::string live;                  // Live: "Y" puts the scale behind the weigh buttons
};

}  // namespace quiln::weighing::scale
