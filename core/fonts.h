#pragma once
// The fonts and pens made at start-up: OFONT0 (screen) and the descriptions OFONT1-OFONT6 (report
// fonts 1-3, ticket fonts 1-3) and OPEN1-OPEN3, from the [Font] settings. Printing makes its fonts
// anew from these before each run.
#include <array>
#include <string>

namespace quiln::core {

struct Settings;

// Windows logical-font terms: a negative height is the character height, a positive one the cell
// height; width 0 leaves the width to the face.
struct FontSpec {
  std::string face;  // TIS-620 bytes as in the settings
  int width = 0;
  int height = 0;
  bool bold = false;
};

struct ProgramFonts {
  FontSpec OFONT0;
  std::array<FontSpec, 6> OFONT;  // OFONT[0] is OFONT1
  std::array<int, 3> OPEN;        // pen widths of OPEN1-OPEN3, solid black
};

FontSpec screenFontSpec(const Settings& settings);
// Fonts 2 and 3 (OFONT2, OFONT3) are bold.
ProgramFonts programFonts(const Settings& settings);

}  // namespace quiln::core
