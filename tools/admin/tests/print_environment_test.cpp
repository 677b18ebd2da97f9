// A ticket prints the same from the weighing screen's print button (the program's print device,
// on the file printer) and from quiln-admin print-ticket: a template that reads the screen's
// variables, the condition values and the audit trail gives the same words in the same places.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/program_context.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "platform/print/qt_print_device.h"
#include "platform/testing/pdf_words.h"
#include "printing/ticket_print_runs.h"
#include "runtime/rdd/workarea.h"
#include "shell/weighing_printer.h"
#include "tools/admin/site_args.h"
#include "weighing/weighing_screen.h"
#include "weighing/weight_reader.h"

namespace quiln::admin {
namespace {

namespace fs = std::filesystem;
using platform::testing::PdfWord;

int admin(const QStringList& args) { return QProcess::execute(QStringLiteral(QUILN_ADMIN), args); }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program's print device on a machine without printers: each job goes to the file printer.
class FilePrinter final : public platform::PrintDevice {
 public:
  FilePrinter(const fs::path& file, int dpi) : device_(nullptr, dpi), file_(QString::fromStdString(file.string())) {}
  QStringList printers() const override { return {}; }
  std::unique_ptr<platform::Canvas> startJob(const QString&, const QString& document, bool,
                                             const QString&) override {
    return device_.startJob(QString(), document, false, file_);
  }
  void printerSetup() override {}

 private:
  platform::QtPrintDevice device_;
  QString file_;
};

struct NoPicker : core::CodePicker {
  void pick(core::CodeKind, const std::string&) override {}
};
struct NoScale : weighing::WeightReader {
  std::optional<double> read(int) override { return 0.0; }
};

TEST(PrintEnvironment, TheWeighingScreensTicketAndPrintTicketsAreTheSame) {
  // The print device's jobs need the widgets' application (offscreen here).
  int argc = 1;
  char name[] = "admin_print_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  if (!platform::QtPrintDevice().printers().isEmpty()) GTEST_SKIP() << "printers installed: a job would reach one";
  if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "missing: pdftotext";
  const fs::path root = fs::temp_directory_path() / ("quiln-print-env-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path site = root / "site";
  std::ofstream(root / "password") << "demo12\n";
  ASSERT_EQ(admin({QStringLiteral("create-site"), QStringLiteral("--demo"), QString::fromStdString(site.string()),
                   QStringLiteral("--password-file"), QString::fromStdString((root / "password").string())}),
            0);
  // Condition values built on the screen's variables and a code table related to Head.
  const fs::path ini = site / "QUILN.INI";
  std::string settingsText = readAll(ini);
  for (auto [key, value] : {std::pair{"Value1=", "\"T\"+TRIM(cTicket)"}, {"Value2=", "CVAR1+\"/\"+TRIM(Company->CODE)"},
                            {"Value3=", "nItem*100+1"}}) {
    const size_t at = settingsText.find(std::string("\n") + key + "\r");
    ASSERT_NE(at, std::string::npos) << key;
    settingsText.insert(at + 1 + std::string(key).size(), value);
  }
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << settingsText;
  std::ofstream(site / "table" / "Ticket1.txt", std::ios::binary | std::ios::trunc)
      << "H SAYR1   100   100 cTicket\r\n"
         "H SAYR1   150   100 CVAR1\r\n"
         "H SAYR2   200   100 CVAR2\r\n"
         "H SAYL3   250   400 \"V\"+LTRIM(STR(CVAR3))\r\n"
         "H SAYC1   300   300 \"A\"+LTRIM(STR(Audit->(LASTREC())))\r\n"
         "D SAYR1   350   100 \"L\"+DETAIL->ITEM\r\n"
         "F SAYR1   600   100 \"N\"+LTRIM(STR(cNet,12,0))\r\n";

  // The program: its context on the site's settings, the weighing screen on its last ticket that
  // is not marked for deletion.
  core::Settings settings;
  ReadOnlyProfile profile;
  core::readSettings(settings, ini.string(), profile);
  core::CurrentUser user;
  user.CUSER = "ADMIN ";
  user.cTrustee = std::string(core::kRightsLength, core::kRightGranted);
  platform::FakeUi ui;
  platform::FakeClock clock;
  platform::FakeSound sound;
  core::ProgramContext program(settings, user, ui, clock, sound);
  const fs::path printed = root / "program.pdf", drawn = root / "tool.pdf";
  FilePrinter device(printed, static_cast<int>(settings.NPRNDPI));
  printing::TicketPrintRuns runs(program.session(), settings, user, ui, sound, device, {}, {});
  shell::WeighingPrinter printer(runs);  // as the program plugs them in
  NoPicker picker;
  NoScale scale;
  weighing::WeighingScreen screen(
      {program.session(), settings, user, ui, sound, program.sounds(), picker, scale, printer});
  ASSERT_TRUE(screen.open());
  for (int back = 0; back < 40 && screen.head().deleted(); ++back) screen.PROPREV();
  ASSERT_FALSE(screen.head().deleted());
  const weighing::ScreenVars shown = screen.vars();

  // The tool first: a reprint by the program adds to the audit trail once its page is drawn.
  ASSERT_EQ(admin({QStringLiteral("print-ticket"), QStringLiteral("--settings"), QString::fromStdString(ini.string()),
                   QStringLiteral("--ticket"), QString::fromStdString(shown.cTicket), QStringLiteral("--out"),
                   QString::fromStdString(drawn.string())}),
            0);
  screen.press(weighing::ImageButton::Print);
  screen.close();
  ASSERT_TRUE(fs::exists(printed)) << (ui.shown().empty() ? std::string() : ui.shown().back().text.toStdString());

  const std::vector<PdfWord> fromTool = platform::testing::pdfWords(drawn.string()),
                             fromProgram = platform::testing::pdfWords(printed.string());
  std::vector<std::string> words;
  for (const PdfWord& w : fromTool) words.push_back(w.text);
  // Every value the template reads, with what the screen held.
  const std::string company = shown.cCompany.substr(0, shown.cCompany.find_last_not_of(' ') + 1);
  const std::string lines = std::to_string(static_cast<int>(shown.nItem) * 100 + 1);
  for (const std::string& expected : {shown.cTicket, "T" + shown.cTicket, "T" + shown.cTicket + "/" + company,
                                      "V" + lines, "N" + std::to_string(std::llround(shown.cNet))})
    EXPECT_NE(std::find(words.begin(), words.end(), expected), words.end())
        << expected << " in " << ::testing::PrintToString(words);
  EXPECT_EQ(fromProgram.size(), fromTool.size()) << ::testing::PrintToString(words);
  EXPECT_EQ(platform::testing::missingWords(fromTool, fromProgram, 2), std::vector<std::string>());
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
}  // namespace quiln::admin
