#include "printing/program_printing.h"

#include <QString>
#include <cmath>
#include <cstdlib>

#include "app/fonts.h"
#include "app/rights.h"
#include "app/settings.h"
#include "platform/ports/ui.h"
#include "runtime/text/number.h"
#include "runtime/text/tis620.h"

namespace quiln::printing {
namespace {

QString toQt(std::string_view tis620) {
  std::string utf8 = text::tis620ToUtf8(tis620);
  while (!utf8.empty() && utf8.back() == ' ') utf8.pop_back();
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

struct FontKeys {
  std::string app::Settings::*face;
  std::string app::Settings::*width;
  std::string app::Settings::*height;
};

constexpr FontKeys kFonts[] = {
    {&app::Settings::CFONT1, &app::Settings::CWIDTH1, &app::Settings::CHEIGHT1},
    {&app::Settings::CFONT2, &app::Settings::CWIDTH2, &app::Settings::CHEIGHT2},
    {&app::Settings::CFONT3, &app::Settings::CWIDTH3, &app::Settings::CHEIGHT3},
    {&app::Settings::CFONT4, &app::Settings::CWIDTH4, &app::Settings::CHEIGHT4},
    {&app::Settings::CFONT5, &app::Settings::CWIDTH5, &app::Settings::CHEIGHT5},
    {&app::Settings::CFONT6, &app::Settings::CWIDTH6, &app::Settings::CHEIGHT6},
};

}  // namespace

void CHKFONT(app::Settings& settings) { app::raiseFontHeights(settings); }

TicketStyle ticketStyle(app::Settings& settings) {
  CHKFONT(settings);
  const app::ProgramFonts fonts = app::programFonts(settings);
  TicketStyle style;
  for (size_t i = 0; i < 3; ++i) {
    const app::FontSpec& f = fonts.OFONT[3 + i];
    style.fonts[i] = platform::PrintFont{toQt(f.face), f.height, f.width, f.bold};
    style.pens[i] = platform::PrintPen{std::max(1, fonts.OPEN[i])};
  }
  return style;
}

void useSettings(PrintContext& ctx, app::Settings& settings, const app::CurrentUser& user) {
  ctx.tableFolder = settings.CDRV1;
  ctx.workFolder = settings.CDRV4;
  ctx.user = user.CUSER;
  ctx.printer = settings.CPRINTER;
  ctx.barcode = static_cast<int>(settings.CBARCODE);
  ctx.ports = {settings.CCPORT1, settings.CCPORT2, settings.CCPORT3, settings.CCPORT4};
  ctx.style = [&settings] { return ticketStyle(settings); };
}

void FONTSEL(app::Settings& settings, platform::Profile& profile, platform::Ui& ui, int font) {
  if (font >= 1 && font <= 6) {
    const FontKeys& keys = kFonts[font - 1];
    const double ratio = settings.NFONTRATIO > 0 ? settings.NFONTRATIO : 1;
    platform::FontChoice initial;
    initial.face = toQt(settings.*keys.face);
    initial.height = static_cast<int>(std::lround(text::VAL(settings.*keys.height) / ratio));
    initial.width = static_cast<int>(std::lround(text::VAL(settings.*keys.width)));
    if (auto chosen = ui.chooseFont(initial)) {
      settings.*keys.height = app::numberText(std::abs(chosen->height) * -ratio);
      settings.*keys.width = app::numberText(std::abs(chosen->width));
      settings.*keys.face = text::utf8ToTis620(chosen->face.toStdString());
    }
  }
  app::writeFontSettings(settings, profile);
}

void PRNSET(platform::PrintDevice& device) { device.printerSetup(); }

}  // namespace quiln::printing
