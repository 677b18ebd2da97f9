#pragma once
// Functions that print templates and report definitions call besides the standard library.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quiln::functions {

// A number or a text, as SPLIT returns.
using SplitValue = std::variant<double, std::string>;

// SPLIT(cText, nField, cSep, cType): field nField (1-based, default 1) of text cut at cSep
// (default ","). When cType begins with "N" (the default) the trimmed field, kept to its characters
// among "0123456789.+-", is returned as a number; otherwise the field's text as it is. A field
// number outside the fields gives 0 or "".
SplitValue SPLIT(std::string_view text, std::optional<double> field = std::nullopt,
                 std::optional<std::string_view> separator = std::nullopt,
                 std::optional<std::string_view> type = std::nullopt);

// XROUND(nValue, nDecimals): with v = nValue * 10^nDecimals, (INT(v) + 1) / 10^nDecimals when
// v - INT(v) >= 0.499999, else INT(v) / 10^nDecimals (INT truncates toward zero), then rounded to
// nDecimals decimals.
double XROUND(double value, int decimals);

}  // namespace quiln::functions
