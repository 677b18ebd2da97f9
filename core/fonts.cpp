#include "core/fonts.h"

#include <cmath>

#include "core/settings.h"
#include "runtime/text/number.h"

namespace quiln::core {
namespace {

// Font sizes and pen widths from the settings file; no real one comes near the bound, which keeps a
// mistyped value from overflowing the conversion or asking the kit for a giant font.
constexpr double kMaxSize = 1000;
int num(const std::string& s) {
  double v = text::VAL(s);
  if (!(v > -kMaxSize)) v = -kMaxSize;  // also NaN
  if (v > kMaxSize) v = kMaxSize;
  return static_cast<int>(std::lround(v));
}

FontSpec fontSpec(const std::string& face, const std::string& width, const std::string& height, bool bold) {
  return {face, num(width), num(height), bold};
}

}  // namespace

FontSpec screenFontSpec(const Settings& s) { return fontSpec(s.CFONT0, s.CWIDTH0, s.CHEIGHT0, false); }

ProgramFonts programFonts(const Settings& s) {
  ProgramFonts f;
  f.OFONT0 = screenFontSpec(s);
  f.OFONT = {fontSpec(s.CFONT1, s.CWIDTH1, s.CHEIGHT1, false), fontSpec(s.CFONT2, s.CWIDTH2, s.CHEIGHT2, true),
             fontSpec(s.CFONT3, s.CWIDTH3, s.CHEIGHT3, true),  fontSpec(s.CFONT4, s.CWIDTH4, s.CHEIGHT4, false),
             fontSpec(s.CFONT5, s.CWIDTH5, s.CHEIGHT5, false), fontSpec(s.CFONT6, s.CWIDTH6, s.CHEIGHT6, false)};
  f.OPEN = {num(s.CPEN1), num(s.CPEN2), num(s.CPEN3)};
  return f;
}

}  // namespace quiln::core
