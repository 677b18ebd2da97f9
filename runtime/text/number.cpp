#include "runtime/text/number.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace quiln::text {

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

double VAL(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  std::string num;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) num.push_back(s[i++]);
  bool point = false;
  bool digit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      num.push_back(c);
      digit = true;
    } else if (c == '.' && !point) {
      num.push_back(c);
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return 0.0;
  return std::strtod(num.c_str(), nullptr);
}

ValShape valShape(std::string_view s, double value) {
  ValShape shape;
  if (s.empty()) return shape;
  const size_t point = s.find('.');
  const int length = static_cast<int>(s.size());
  shape.decimals = point == std::string_view::npos ? 0 : length - static_cast<int>(point) - 1;
  int whole = shape.decimals > 0 ? length - shape.decimals - 1 : length;
  if (whole > 10) return shape;  // the default width
  // Room for "0" or "-0" in front of the point.
  const double a = std::fabs(value);
  int needed = a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  if (value < 0) ++needed;
  if (whole < needed) whole = needed;
  shape.width = whole + (shape.decimals > 0 ? shape.decimals + 1 : 0);
  return shape;
}

}  // namespace quiln::text
