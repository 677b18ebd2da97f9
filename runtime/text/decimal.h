#pragma once
// The one decimal rounding of numbers: what STR, TRANSFORM, ROUND, a numeric field and a numeric
// index key show. A double is read as the shortest decimal text that converts back to it, cut to 16
// significant digits (digits after those are binary noise and read as zeros), then rounded half away
// from zero: 1.005 and 8.995 round up (their shortest texts are "1.005" and "8.995"), while
// 8.024999999999999 (2.675 * 3) rounds to 8.02.
#include <string>

namespace quiln::text {

struct RoundedDecimal {
  bool negative = false;  // only when a non-zero digit survives the rounding
  std::string whole;      // at least "0", no leading zeros
  std::string fraction;   // exactly `decimals` digits
};

// |value| rounded to `decimals` places (negative counts as 0). value must be finite.
RoundedDecimal roundDecimal(double value, int decimals);

// "-123.45": the sign, the whole part, and the point and fraction when there are decimals.
std::string fixedText(const RoundedDecimal& d);

// The value as read with 15 significant digits (below 1e15), so that a product such as 4.35 * 100
// (434.99999999999994) is taken as the 435 it stands for before its whole part is taken.
double decimalReading(double value);

}  // namespace quiln::text
