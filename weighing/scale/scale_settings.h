#pragma once
// The settings the scale link reads: the [Comm] keys and [Misc] Factor, as the settings file holds
// them (text, converted where used).
#include <array>
#include <string>

namespace quiln::weighing::scale {

struct ScaleSettings {
  std::array<std::string, 4> ports{"09600,E,7,1,002,005,005", "09600,E,7,1,002,005,005",
                                   "09600,E,7,1,002,005,005", "09600,E,7,1,002,005,005"};  // Port#1-4
  std::string defaultScale = "2";      // Default
  double interval = 300;               // Timer, milliseconds
  std::string format = " 999,999.999";  // Format
  std::string minus = "0";             // Minus
  std::string statBit = "3";           // StatBit
  std::string stable = "3";            // Stable
  std::string zero = "0";              // Zero
  std::string factor = "1";            // [Misc] Factor
  std::string live = "N";              // Live: "Y" puts the scale behind the weigh buttons
};

}  // namespace quiln::weighing::scale
