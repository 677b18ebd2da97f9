#pragma once
// What an operator may type: text that TIS-620 can hold, weights that fit their picture and field.
#include <QString>
#include <optional>
#include <string>

namespace quiln::weighing {

// True when every character has a TIS-620 byte.
bool fitsTis620(const QString& text);

// A typed weight: digits with an optional sign, thousands commas and one point. Nothing when the
// text is not a number, or when the number does not fit the picture or a N(10,3) weight field
// (it would be shown or stored as stars).
std::optional<double> parseWeight(const QString& text, const std::string& picture);

// A weight in the picture, as the fields and the grid show it.
std::string showWeight(double value, const std::string& picture);

// Weight fields are N(10,3).
inline constexpr int kWeightWidth = 10;
inline constexpr int kWeightDecimals = 3;

}  // namespace quiln::weighing
