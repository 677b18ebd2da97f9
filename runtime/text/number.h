#pragma once
#include <string_view>

namespace quiln::text {

// VAL: leading blanks, tabs, CRs and LFs skipped, then an optional sign, digits and one decimal
// point up to the first other character; text without a number gives 0. The one reading of
// numbers from text: numeric fields and settings read through it too.
double VAL(std::string_view text);

// The width and decimals VAL() gives its number: the text's length, its decimals being the
// characters after the first point (trailing blanks included), the whole part widened when its
// digits need more room; a whole part over ten places, or an empty text, leaves the default
// (width 0).
struct ValShape {
  int width = 0;
  int decimals = 0;
};
ValShape valShape(std::string_view text, double value);

}  // namespace quiln::text
