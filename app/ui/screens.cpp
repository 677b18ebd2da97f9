#include "app/ui/program.h"

#include "app/event_sounds.h"
#include "app/settings.h"
#include "platform/print/qt_print_device.h"
#include "reports/report_screen.h"
#include "reports/ui/report_dialog.h"
#include "runtime/text/tis620.h"

namespace quiln::app {

namespace {

// The code fields' list: a plain list of the table's codes until the code-table screens serve.
class PlainCodeList : public reports::CodeList {
 public:
  explicit PlainCodeList(QWidget* parent) : parent_(parent) {}
  void pick(int, rdd::WorkArea& area) override { reports::pickFromList(parent_, QString(), area); }

 private:
  QWidget* parent_;
};

void REPORT(MainWindowContext& ctx, QWidget* parent) {
  platform::QtPrintDevice device(parent);
  PlainCodeList codes(parent);
  reports::ReportScreen screen(*ctx.session, ctx.settings, ctx.user, device, codes);
  if (!screen.open()) return;
  ctx.sounds.TSOUND(4);
  {
    reports::ReportDialog dialog(screen, QString::fromUtf8(text::tis620ToUtf8(ctx.settings.CTABLE)),
                                 [&device] { device.printerSetup(); }, parent);
    dialog.setFont(ctx.screenFont);
    dialog.exec();
  }
  screen.close();
}

}  // namespace

// Entries and buttons without a screen here answer with PWA's box until their screen lands.
std::map<Action, ScreenHandler> subsystemScreens(MainWindowContext& ctx) {
  std::map<Action, ScreenHandler> screens;
  screens[Action::Reports] = [&ctx](QWidget* parent) { REPORT(ctx, parent); };
  return screens;
}

}  // namespace quiln::app
