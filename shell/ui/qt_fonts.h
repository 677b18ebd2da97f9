#pragma once
// Fonts on this desktop: the Windows face names that settings carry map to installed Thai-capable
// faces (fonts-thai-tlwg) through QFont substitutions, and FontSpec heights become pixel sizes.
#include <QFont>

#include "core/fonts.h"

namespace quiln::shell {

// Declares the substitutes ("MS Sans Serif" -> Loma, "EucrosiaUPC" -> Norasi, ...). Idempotent.
void installFontSubstitutions();

// Screen text below 13 pixels loses the Thai marks above and below the line, so the screen font
// never goes smaller than that.
inline constexpr int kMinScreenPixels = 13;

// OFONT0 as a QFont: |height| pixels (at least kMinScreenPixels), the face through its substitutes.
QFont screenFont(const core::FontSpec& font);
// A print font as a QFont: |height| pixels, bold as described, width as stretch when given.
QFont printFont(const core::FontSpec& font);

}  // namespace quiln::shell
