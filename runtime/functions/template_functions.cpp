#include "runtime/functions/template_functions.h"

#include <cmath>

#include "runtime/text/format.h"
#include "runtime/text/number.h"

namespace quiln::functions {

SplitValue SPLIT(std::string_view text, std::optional<double> field, std::optional<std::string_view> separator,
                 std::optional<std::string_view> type) {
  const std::string_view sep = separator.value_or(",");
  const std::string_view kind = type.value_or("N");
  const bool numeric = !kind.empty() && kind[0] == 'N';
  const double wanted = std::trunc(field.value_or(1));

  // Walk to field number `wanted`; an empty separator never matches, so the text is one field.
  std::optional<std::string_view> found;
  if (wanted >= 1) {
    double n = 1;
    size_t start = 0;
    while (true) {
      const size_t at = sep.empty() ? std::string_view::npos : text.find(sep, start);
      if (n == wanted) {
        found = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        break;
      }
      if (at == std::string_view::npos) break;
      start = at + sep.size();
      ++n;
    }
  }
  if (!numeric) return std::string(found.value_or(std::string_view{}));
  if (!found) return 0.0;
  std::string kept;
  const std::string_view f = *found;
  const size_t first = f.find_first_not_of(' ');
  const size_t last = f.find_last_not_of(' ');
  if (first != std::string_view::npos) {
    for (const char c : f.substr(first, last - first + 1))
      if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') kept.push_back(c);
  }
  return text::VAL(kept);
}

double XROUND(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double v = value * scale;
  const double whole = std::trunc(v);
  const double result = v - whole >= 0.499999 ? (whole + 1) / scale : whole / scale;
  return text::ROUND(result, decimals);
}

}  // namespace quiln::functions
