/*
 * Turns the program's stored settings into the fonts, pens, folders and ports a print run uses,
 * and stores a newly chosen font back. The settings keep font faces as TIS-620 bytes and sizes as
 * text, so both are converted on the way in and out. A print context gets its style through a
 * callback, which reads the settings when it is called and not when useSettings ran.
 */
#include "printing/program_printing.h"

#include <QString>
#include <cmath>
#include <cstdlib>

#include "core/fonts.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/text/blanks.h"
#include "runtime/text/number.h"
#include "runtime/text/tis620.h"

namespace quiln::printing {
namespace {

// Pointers to members let FONTSEL read and write the three settings of a font through one table
// row.
struct FontKeys {
  std::string core::Settings::*face;
  std::string core::Settings::*width;
  std::string core::Settings::*height;
};

constexpr FontKeys kFonts[] = {
    {&core::Settings::CFONT1, &core::Settings::CWIDTH1, &core::Settings::CHEIGHT1},
    {&core::Settings::CFONT2, &core::Settings::CWIDTH2, &core::Settings::CHEIGHT2},
    {&core::Settings::CFONT3, &core::Settings::CWIDTH3, &core::Settings::CHEIGHT3},
    {&core::Settings::CFONT4, &core::Settings::CWIDTH4, &core::Settings::CHEIGHT4},
    {&core::Settings::CFONT5, &core::Settings::CWIDTH5, &core::Settings::CHEIGHT5},
    {&core::Settings::CFONT6, &core::Settings::CWIDTH6, &core::Settings::CHEIGHT6},
};

}  // namespace

void CHKFONT(core::Settings& settings) { core::raiseFontHeights(settings); }

// Changes the settings too: CHKFONT must raise the heights before programFonts reads them.
TicketStyle ticketStyle(core::Settings& settings) {
  CHKFONT(settings);
  const core::ProgramFonts fonts = core::programFonts(settings);
  TicketStyle style;
  for (size_t i = 0; i < 3; ++i) {
    // Entries 3 to 5 of OFONT become ticket fonts 0 to 2, while the pens start at entry 0. A pen
    // width below 1 is raised to 1.
    const core::FontSpec& f = fonts.OFONT[3 + i];
    const QString face = platform::fromTis620(text::trimTrailingBlanks(f.face));
    style.fonts[i] = platform::PrintFont{face, f.height, f.width, f.bold};
    style.pens[i] = platform::PrintPen{std::max(1, fonts.OPEN[i])};
  }
  return style;
}

void useSettings(PrintContext& ctx, core::Settings& settings, const core::CurrentUser& user) {
  ctx.tableFolder = settings.CDRV1;
  ctx.workFolder = settings.CDRV4;
  ctx.user = user.CUSER;
  ctx.printer = settings.CPRINTER;
  ctx.barcode = static_cast<int>(settings.CBARCODE);
  ctx.ports = {settings.CCPORT1, settings.CCPORT2, settings.CCPORT3, settings.CCPORT4};
  // Holds a reference, so the settings must outlive the context.
  ctx.style = [&settings] { return ticketStyle(settings); };
}

// A font number outside 1 to 6 skips the dialog but still writes the settings.
void FONTSEL(core::Settings& settings, platform::Profile& profile, platform::Ui& ui, int font) {
  if (font >= 1 && font <= 6) {
    const FontKeys& keys = kFonts[font - 1];
    // The dialog shows unscaled heights: with ratio 1.5 a stored -24 is offered as -16, and a
    // chosen 16 is stored as -24. A ratio of zero or less counts as 1, which also avoids a
    // division by zero.
    const double ratio = settings.NFONTRATIO > 0 ? settings.NFONTRATIO : 1;
    platform::FontChoice initial;
    initial.face = platform::fromTis620(text::trimTrailingBlanks(settings.*keys.face));
    initial.height = static_cast<int>(std::lround(text::VAL(settings.*keys.height) / ratio));
    initial.width = static_cast<int>(std::lround(text::VAL(settings.*keys.width)));
    if (auto chosen = ui.chooseFont(initial)) {
      settings.*keys.height = core::numberText(std::abs(chosen->height) * -ratio);
      settings.*keys.width = core::numberText(std::abs(chosen->width));
      settings.*keys.face = text::utf8ToTis620(chosen->face.toStdString());
    }
  }
  core::writeFontSettings(settings, profile);
}

void PRNSET(platform::PrintDevice& device) { device.printerSetup(); }

}  // namespace quiln::printing
