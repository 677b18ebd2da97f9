#include "shell/ui/program.h"

#include "audit/record/audit_record.h"
#include "audit/screen/audit_report.h"
#include "audit/screen/audit_screen.h"
#include "audit/screen/ui/audit_dialog.h"
#include "core/program_context.h"
#include "core/rights.h"
#include "core/settings.h"
#include "maintenance/date_setting.h"
#include "maintenance/housekeeping.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/settings_editor.h"
#include "maintenance/ticket_archive.h"
#include "maintenance/ui/maintenance_dialogs.h"
#include "masterdata/code_table.h"
#include "masterdata/ui/code_table_picker.h"
#include "masterdata/ui/operations.h"
#include "platform/local/local_random.h"
#include "platform/local/local_system_clock.h"
#include "platform/print/qt_print_device.h"
#include "platform/profile/ini_file_profile.h"
#include "platform/qt/qt_sound.h"
#include "platform/serial/qt_serial_port.h"
#include "platform/text/tis620_text.h"
#include "printing/program_printing.h"
#include "printing/ticket_print_runs.h"
#include "reports/report_screen.h"
#include "reports/ui/report_dialog.h"
#include "shell/weighing_printer.h"
#include "weighing/scale/scale_settings_of.h"
#include "weighing/scale/ui/live_weight_reader.h"
#include "weighing/simulated_reader.h"
#include "weighing/ui/weighing_window.h"

namespace quiln::shell {

namespace {

// The code tables of the menu "ตารางร&หัส", in maintenance mode on an empty code.
ScreenHandler codeTable(MainWindowContext& context, masterdata::Member member) {
  return [&context, member](QWidget* parent) {
    masterdata::CodeTableContext ctx = masterdata::codeTableContext(context.program);
    auto* window = qobject_cast<MainWindow*>(parent);
    masterdata::ScreenSetup setup{ctx, context.screenFont, parent,
                                  [window](const std::string& trustee) {
                                    if (window) window->applyRights(trustee);
                                  },
                                  {}};
    masterdata::showCodeTable(member, setup, "", true);
  };
}

void REPORT(MainWindowContext& c, QWidget* parent) {
  core::ProgramContext& p = c.program;
  platform::QtPrintDevice device(parent, static_cast<int>(p.settings().NPRNDPI));
  // Codes missing from their table: the code-table screens in lookup mode.
  masterdata::CodeTableContext tables = masterdata::codeTableContext(p);
  reports::CodeTableList codes(tables, c.screenFont, parent);
  reports::ReportScreen screen(p.session(), p.settings(), p.user(), device, codes);
  if (!screen.open()) return;
  p.sounds().TSOUND(4);
  {
    reports::ReportDialog dialog(screen, platform::fromTis620(p.settings().CTABLE),
                                 [&device] { device.printerSetup(); }, parent);
    dialog.setFont(c.screenFont);
    dialog.exec();
  }
  screen.close();
}

// The printer button and menu item (PRNSET) and the six font items (FONTSEL 1-6). The set-up
// works on the program's current printer settings, which every later job starts from.
void addPrintingScreens(std::map<Action, ScreenHandler>& screens, MainWindowContext& c) {
  screens[Action::PrinterSetup] = [](QWidget* parent) {
    platform::QtPrintDevice device(parent);
    printing::PRNSET(device);
  };
  const Action fonts[] = {Action::Font1, Action::Font2, Action::Font3, Action::Font4, Action::Font5, Action::Font6};
  for (int n = 1; n <= 6; ++n)
    screens[fonts[n - 1]] = [&settings = c.program.settings(), &ui = c.program.ui(), n](QWidget*) {
      platform::IniFileProfile profile;
      printing::FONTSEL(settings, profile, ui, n);
    };
}

}  // namespace

// Screens not registered here answer with PWA's box.
std::map<Action, ScreenHandler> subsystemScreens(MainWindowContext& c) {
  std::map<Action, ScreenHandler> screens;
  addPrintingScreens(screens, c);
  core::ProgramContext& p = c.program;

  screens[Action::Weighing] = [&c, &p](QWidget* parent) {
    platform::QtSound sound;
    platform::LocalRandom random;
    platform::QtSerialPort port(weighing::scale::comDevicesOf(p.settings()));
    // The weigh buttons: the live scale when the settings choose it, else the simulated reading.
    std::unique_ptr<weighing::WeightReader> reader = weighing::scale::makeWeightReader(
        weighing::scale::scaleSettingsOf(p.settings()), port, p.eventSound(), parent,
        std::make_unique<weighing::SimulatedReader>(random, p.settings().CFACTOR, p.session().env()));
    // Typed codes missing from their table: the code-table screens in lookup mode.
    masterdata::CodeTableContext codes = masterdata::codeTableContext(p);
    masterdata::CodeTablePicker picker(codes, c.screenFont, parent);
    // The print picture, the line list's right click and save-and-print: the ticket print runs,
    // their reprint records through the audit trail.
    platform::QtPrintDevice device(parent, static_cast<int>(p.settings().NPRNDPI));
    audit::AuditRecorder recorder(p.tables(), p.user().CUSER);
    printing::TicketPrintRuns runs(
        p.session(), p.settings(), p.user(), p.ui(), sound, device,
        [&recorder](const printing::ReprintRecord& r) {
          recorder.AUDITADD(r.ticket, r.oldData, r.newData, r.description);
        },
        [&p] { return std::make_unique<platform::QtSerialPort>(weighing::scale::comDevicesOf(p.settings())); });
    WeighingPrinter printer(runs);
    weighing::WeighingUiContext w{p.session(), p.settings(), p.user(), p.ui(), sound, p.sounds(), c.screenFont,
                                  picker, *reader, printer};
    weighing::runWeighingScreen(parent, w);
  };
  screens[Action::Audit] = [&c, &p](QWidget* parent) {
    audit::AuditScreen screen(p.tables(), p.settings().CDRV2, p.settings().CDRV3);
    if (!screen.open()) return;
    audit::showAuditDialog(parent, screen, p.user().cTrustee, c.screenFont, [&p, &screen, parent](int from, int to) {
      platform::QtPrintDevice device(parent, static_cast<int>(p.settings().NPRNDPI));
      audit::AUDITREP(screen.area(), p.settings(), p.clock(), device, from, to);
    });
  };
  screens[Action::Settings] = [&c, &p](QWidget* parent) {
    platform::IniFileProfile profile;
    maintenance::SettingsEditor editor(p.settings(), profile, p.tables(), p.settings().CDRV1, p.eventSound());
    if (!editor.open()) return;
    maintenance::showSettingsDialog(parent, editor, c.screenFont);
  };
  screens[Action::IndexMaintenance] = [&c, &p](QWidget* parent) {
    maintenance::Housekeeping hk = maintenance::housekeeping(p);
    platform::QtSound sound;
    maintenance::IndexRebuild rebuild{hk, sound};
    maintenance::FGINDEX(parent, rebuild, p.settings().CTABLE, c.screenFont);
  };
  screens[Action::Backup] = [&c, &p](QWidget* parent) {
    maintenance::Housekeeping hk = maintenance::housekeeping(p);
    maintenance::FGBACKUP(parent, hk, c.screenFont);
  };
  screens[Action::Restore] = [&c, &p](QWidget* parent) {
    maintenance::Housekeeping hk = maintenance::housekeeping(p);
    maintenance::FGRESTORE(parent, hk, c.screenFont);
  };
  screens[Action::Purge] = [&c, &p](QWidget* parent) {
    maintenance::Housekeeping hk = maintenance::housekeeping(p);
    maintenance::FGDELETE(parent, hk, c.screenFont);
  };
  screens[Action::SetDate] = [&p](QWidget*) {
    platform::LocalSystemClock system;
    maintenance::DTSET(p.ui(), p.clock(), system);
  };
  screens[Action::Reports] = [&c](QWidget* parent) { REPORT(c, parent); };

  screens[Action::Company] = codeTable(c, masterdata::Member::Company);
  screens[Action::Product] = codeTable(c, masterdata::Member::Product);
  screens[Action::Cartype] = codeTable(c, masterdata::Member::Cartype);
  screens[Action::Subcon] = codeTable(c, masterdata::Member::Subcon);
  screens[Action::RepList] = codeTable(c, masterdata::Member::RepList);
  screens[Action::Users] = codeTable(c, masterdata::Member::Users);
  screens[Action::Vehicles] = codeTable(c, masterdata::Member::Vehicles);
  return screens;
}

}  // namespace quiln::shell
