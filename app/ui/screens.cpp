#include "app/ui/program.h"

#include "app/event_sounds.h"
#include "app/program_session.h"
#include "app/rights.h"
#include "app/settings.h"
#include "audit/record/audit_record.h"
#include "audit/screen/audit_report.h"
#include "audit/screen/audit_screen.h"
#include "audit/screen/ui/audit_dialog.h"
#include "maintenance/date_setting.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/settings_editor.h"
#include "maintenance/ticket_archive.h"
#include "maintenance/ui/maintenance_dialogs.h"
#include "masterdata/ui/code_table_picker.h"
#include "masterdata/ui/operations.h"
#include "platform/local/local_random.h"
#include "platform/local/local_system_clock.h"
#include "platform/print/qt_print_device.h"
#include "platform/profile/ini_file_profile.h"
#include "platform/qt/qt_sound.h"
#include "platform/serial/qt_serial_port.h"
#include "printing/printing_screens.h"
#include "printing/ticket_printer.h"
#include "reports/report_screen.h"
#include "reports/ui/report_dialog.h"
#include "runtime/text/tis620.h"
#include "weighing/scale/scale_settings_of.h"
#include "weighing/scale/ui/live_weight_reader.h"
#include "weighing/simulated_reader.h"
#include "weighing/ticket_printer.h"
#include "weighing/ui/weighing_window.h"

namespace quiln::app {

namespace {

// The code tables of the menu "ตารางร&หัส", in maintenance mode on an empty code.
ScreenHandler codeTable(MainWindowContext& context, masterdata::Member member) {
  return [&context, member](QWidget* parent) {
    if (!context.session) return;
    masterdata::CodeTableContext ctx{context.session->tableContext(), context.sounds.sound(), context.user,
                                     context.settings.CDRV1, context.settings.CTABLE,
                                     [&context](int n) { context.sounds.TSOUND(n); }};
    auto* window = qobject_cast<MainWindow*>(parent);
    masterdata::ScreenSetup setup{ctx, context.screenFont, parent,
                                  [window](const std::string& trustee) {
                                    if (window) window->applyRights(trustee);
                                  },
                                  {}};
    masterdata::showCodeTable(member, setup, "", true);
  };
}

// The weighing screen's three print calls on the ticket print runs, which choose the line
// ticket's printer or serial port themselves.
class WeighingPrinter final : public weighing::TicketPrinter {
 public:
  explicit WeighingPrinter(printing::TicketPrinter& runs) : runs_(runs) {}
  void PROPRN(int form, bool) override { runs_.printDocument(form); }
  void PROPRN2(bool preview) override { runs_.printLine(preview); }
  void BARPRN() override { runs_.printLine(false); }

 private:
  printing::TicketPrinter& runs_;
};

// The housekeeping screens read the folders from the settings as they are when they open.
maintenance::Housekeeping housekeeping(MainWindowContext& c) {
  return {c.session->tableContext(),
          {c.settings.CDRV1, c.settings.CDRV2, c.settings.CDRV3, c.settings.CDRV4},
          [&sounds = c.sounds](int n) { sounds.TSOUND(n); },
          maintenance::onSitePlateOf(c.settings)};
}

void REPORT(MainWindowContext& c, QWidget* parent) {
  platform::QtPrintDevice device(parent, static_cast<int>(c.settings.NPRNDPI));
  // Codes missing from their table: the code-table screens in lookup mode.
  masterdata::CodeTableContext tables{c.session->tableContext(), c.sounds.sound(), c.user, c.settings.CDRV1,
                                      c.settings.CTABLE, [&c](int n) { c.sounds.TSOUND(n); }};
  reports::CodeTableList codes(tables, c.screenFont, parent);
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

  screens[Action::Weighing] = [&c](QWidget* parent) {
    platform::QtSound sound;
    platform::LocalRandom random;
    platform::QtSerialPort port(weighing::scale::comDevicesOf(c.settings));
    // The weigh buttons: the live scale when the settings choose it, else the simulated reading.
    std::unique_ptr<weighing::WeightReader> reader = weighing::scale::makeWeightReader(
        weighing::scale::scaleSettingsOf(c.settings), port, [&sounds = c.sounds](int n) { sounds.TSOUND(n); },
        parent, std::make_unique<weighing::SimulatedReader>(random, c.settings.CFACTOR, c.session->env()));
    weighing::WeighingUiContext w{*c.session, c.settings, c.user, c.ui, sound, c.sounds, random, c.screenFont};
    w.reader = reader.get();
    // Typed codes missing from their table: the code-table screens in lookup mode.
    masterdata::CodeTableContext codes{c.session->tableContext(), c.sounds.sound(), c.user, c.settings.CDRV1,
                                       c.settings.CTABLE, [&c](int n) { c.sounds.TSOUND(n); }};
    masterdata::CodeTablePicker picker(codes, c.screenFont, parent);
    w.picker = &picker;
    // The print picture, the line list's right click and save-and-print: the ticket print runs,
    // their reprint records through the audit trail.
    platform::QtPrintDevice device(parent, static_cast<int>(c.settings.NPRNDPI));
    audit::AuditRecorder recorder(c.session->tableContext(), c.user.CUSER);
    printing::TicketPrinter runs(
        *c.session, c.settings, c.user, c.ui, sound, device,
        [&recorder](const printing::ReprintRecord& r) {
          recorder.AUDITADD(r.ticket, r.oldData, r.newData, r.description);
        },
        [&c] { return std::make_unique<platform::QtSerialPort>(weighing::scale::comDevicesOf(c.settings)); });
    WeighingPrinter printer(runs);
    w.printer = &printer;
    weighing::runWeighingScreen(parent, w);
  };
  screens[Action::Audit] = [&c](QWidget* parent) {
    audit::AuditScreen screen(c.session->tableContext(), c.settings.CDRV2, c.settings.CDRV3);
    if (!screen.open()) return;
    audit::showAuditDialog(parent, screen, c.user.cTrustee, c.screenFont, [&c, &screen, parent](int from, int to) {
      platform::QtPrintDevice device(parent, static_cast<int>(c.settings.NPRNDPI));
      audit::AUDITREP(screen.area(), c.settings, c.session->tableContext().clock, device, from, to);
    });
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

  screens[Action::Company] = codeTable(c, masterdata::Member::Company);
  screens[Action::Product] = codeTable(c, masterdata::Member::Product);
  screens[Action::Cartype] = codeTable(c, masterdata::Member::Cartype);
  screens[Action::Subcon] = codeTable(c, masterdata::Member::Subcon);
  screens[Action::RepList] = codeTable(c, masterdata::Member::RepList);
  screens[Action::Users] = codeTable(c, masterdata::Member::Users);
  return screens;
}

}  // namespace quiln::app
