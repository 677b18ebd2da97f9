/*
 * Fills the shared report options from the settings, turning each font specification into a print
 * font and reading the margins as numbers.
 */
#include "reports/house_style.h"

#include "core/fonts.h"
#include "core/settings.h"
#include "platform/text/tis620_text.h"
#include "reports/report_file.h"

namespace quiln::reports {

namespace {
platform::PrintFont pointsFont(const core::FontSpec& f) {
  return {platform::fromTis620(f.face), f.height, f.width, f.bold};
}
}  // namespace

ColumnarOptions houseStyle(const core::Settings& settings) {
  const core::ProgramFonts fonts = core::programFonts(settings);
  ColumnarOptions opt;
  // Captures nothing, so the options may outlive this call.
  opt.footerLine = [](int page) -> QString { return QString::fromUtf8("หน้า ") + QString::number(page); };
  // Font slots run the other way: 2 titles, 1 groups, 0 data lines.
  opt.titleFont = pointsFont(fonts.OFONT[2]);
  opt.groupFont = pointsFont(fonts.OFONT[1]);
  opt.dataFont = pointsFont(fonts.OFONT[0]);
  opt.pen = {fonts.OPEN[0]};
  opt.columnGap = 4;
  opt.marginLeft = readNumber(settings.LMARGIN);
  opt.marginRight = readNumber(settings.RMARGIN);
  opt.marginTop = readNumber(settings.TMARGIN);
  opt.marginBottom = readNumber(settings.BMARGIN);
  return opt;
}

}  // namespace quiln::reports
