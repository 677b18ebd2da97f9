/*
 * Rounding is done on decimal digits held as text, so binary error in the double never decides a
 * half. roundDecimal turns the value into a digit string and the place of its point, rounds that
 * string, then splits it into whole and fraction, which fixedText joins again. decimalReading
 * keeps to significant digits instead and returns a double.
 */
#include "runtime/text/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quiln::text {

RoundedDecimal roundDecimal(double value, int decimals) {
  RoundedDecimal out;
  if (decimals < 0) decimals = 0;
  const double a = std::fabs(value);
  // The shortest text that reads back as the same double, cut to 16 significant digits when it
  // needs 17.
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific).ptr;
  *end = '\0';
  int significant = 0;
  for (const char* q = buf; q < end && *q != 'e'; ++q)
    if (*q >= '0' && *q <= '9') ++significant;
  if (significant > 16) {
    // Precision 15 counts the digits after the point, so 16 remain in all.
    end = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, 15).ptr;
    *end = '\0';
  }
  // buf: d.ddd...e[+-]xx
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  // 1.005 gives digits "1005" and point 1; with two decimals keep is 3, and the dropped 5 makes it
  // 1.01.
  int point = exponent + 1;  // digits before the decimal point
  if (a == 0) {
    digits = "0";
    point = 1;
  }
  // Keep `point + decimals` digits from the front, rounding half away from zero on the next one.
  const int keep = point + decimals;
  // At keep 0 the first digit can still round up: 0.05 to one decimal becomes 0.1. Below 0 nothing
  // can.
  if (keep < 0) {
    digits = "0";
    point = 1;
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[static_cast<size_t>(i)] == '9') {
          digits[static_cast<size_t>(i)] = '0';
        } else {
          ++digits[static_cast<size_t>(i)];
          break;
        }
      }
      // The carry ran off the front: 9.99 to one decimal goes "99", "00", "100", so the point
      // moves right.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
  }
  auto digitAt = [&](int index) {  // index 0 = first digit of `digits`, at place point-1
    return index >= 0 && index < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(index)] : '0';
  };
  for (int i = 0; i < point; ++i) out.whole.push_back(digitAt(i));
  const size_t nonZero = out.whole.find_first_not_of('0');
  out.whole = nonZero == std::string::npos ? "0" : out.whole.substr(nonZero);
  for (int i = 0; i < decimals; ++i) out.fraction.push_back(digitAt(point + i));
  // Tested after rounding, so -0.004 to two decimals has no sign.
  const bool anyDigit = out.whole != "0" || out.fraction.find_first_not_of('0') != std::string::npos;
  out.negative = value < 0 && anyDigit;
  return out;
}

std::string fixedText(const RoundedDecimal& d) {
  std::string text;
  text.reserve(d.whole.size() + d.fraction.size() + 2);
  if (d.negative) text.push_back('-');
  text += d.whole;
  if (!d.fraction.empty()) {
    text.push_back('.');
    text += d.fraction;
  }
  return text;
}

double decimalReading(double value) {
  // From 1e15 on, 15 digits would alter the whole part.
  if (!std::isfinite(value) || std::fabs(value) >= 1e15) return value;
  char buf[64];
  *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 14).ptr = '\0';
  return std::strtod(buf, nullptr);
}

}  // namespace quiln::text
