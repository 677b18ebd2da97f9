#include "app/ui/program.h"

#include "app/event_sounds.h"
#include "app/program_session.h"
#include "app/rights.h"
#include "app/settings.h"
#include "audit/screen/audit_screen.h"
#include "audit/screen/ui/audit_dialog.h"
#include "maintenance/date_setting.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/settings_editor.h"
#include "maintenance/ticket_archive.h"
#include "maintenance/ui/maintenance_dialogs.h"
#include "platform/local/local_system_clock.h"
#include "platform/profile/ini_file_profile.h"
#include "platform/qt/qt_sound.h"
#include "printing/printing_screens.h"
#include "platform/print/qt_print_device.h"
#include "reports/report_screen.h"
#include "reports/ui/report_dialog.h"
#include "runtime/text/tis620.h"

namespace quiln::app {

namespace {

// The housekeeping screens read the folders from the settings as they are when they open.
maintenance::Housekeeping housekeeping(MainWindowContext& c) {
  return {c.session->tableContext(),
          {c.settings.CDRV1, c.settings.CDRV2, c.settings.CDRV3, c.settings.CDRV4},
          [&sounds = c.sounds](int n) { sounds.TSOUND(n); }};
}

// The code fields' list of the report screen: a plain list of the table's codes until the
// code-table screens serve in lookup mode.
class PlainCodeList : public reports::CodeList {
 public:
  explicit PlainCodeList(QWidget* parent) : parent_(parent) {}
  void pick(int, rdd::WorkArea& area) override { reports::pickFromList(parent_, QString(), area); }

 private:
  QWidget* parent_;
};

void REPORT(MainWindowContext& c, QWidget* parent) {
  platform::QtPrintDevice device(parent);
  PlainCodeList codes(parent);
  reports::ReportScreen screen(*c.session, c.settings, c.user, device, codes);
  if (!screen.open()) return;
  c.sounds.TSOUND(4);
  {
    reports::ReportDialog dialog(screen, QString::fromUtf8(text::tis620ToUtf8(c.settings.CTABLE)),
                                 [&device] { device.printerSetup(); }, parent);
    dialog.setFont(c.screenFont);
    dialog.exec();
  }
  screen.close();
}

}  // namespace

// Screens not registered here answer with PWA's box until their screen lands and is added.
std::map<Action, ScreenHandler> subsystemScreens(MainWindowContext& c) {
  std::map<Action, ScreenHandler> screens;
  printing::addPrintingScreens(screens, c);
  if (!c.session) return screens;

  screens[Action::Audit] = [&c](QWidget* parent) {
    audit::AuditScreen screen(c.session->tableContext(), c.settings.CDRV2, c.settings.CDRV3);
    if (!screen.open()) return;
    audit::showAuditDialog(parent, screen, c.user.cTrustee, c.screenFont);
  };
  screens[Action::Settings] = [&c](QWidget* parent) {
    platform::IniFileProfile profile;
    maintenance::SettingsEditor editor(c.settings, profile, c.session->tableContext(), c.settings.CDRV1,
                                       [&sounds = c.sounds](int n) { sounds.TSOUND(n); });
    if (!editor.open()) return;
    maintenance::showSettingsDialog(parent, editor, c.screenFont);
  };
  screens[Action::IndexMaintenance] = [&c](QWidget* parent) {
    maintenance::Housekeeping hk = housekeeping(c);
    platform::QtSound sound;
    maintenance::IndexRebuild rebuild{hk, sound};
    maintenance::FGINDEX(parent, rebuild, c.settings.CTABLE, c.screenFont);
  };
  screens[Action::Backup] = [&c](QWidget* parent) {
    maintenance::Housekeeping hk = housekeeping(c);
    maintenance::FGBACKUP(parent, hk, c.screenFont);
  };
  screens[Action::Restore] = [&c](QWidget* parent) {
    maintenance::Housekeeping hk = housekeeping(c);
    maintenance::FGRESTORE(parent, hk, c.screenFont);
  };
  screens[Action::Purge] = [&c](QWidget* parent) {
    maintenance::Housekeeping hk = housekeeping(c);
    maintenance::FGDELETE(parent, hk, c.screenFont);
  };
  screens[Action::SetDate] = [&c](QWidget*) {
    platform::LocalSystemClock system;
    maintenance::DTSET(c.ui, c.session->tableContext().clock, system);
  };
  screens[Action::Reports] = [&c](QWidget* parent) { REPORT(c, parent); };

  return screens;
}

}  // namespace quiln::app
