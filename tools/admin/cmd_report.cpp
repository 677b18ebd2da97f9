// quiln-admin report: a site's report without the screen, into a PDF, or a columnar report into a
// CSV or Excel file, through the same runs as the report screen's OK button.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/settings.h"
#include "platform/print/qt_canvas.h"
#include "reports/report_export.h"
#include "reports/report_run.h"
#include "reports/selection.h"
#include "reports/work_table.h"
#include "runtime/expr/error.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/casefold.h"
#include "runtime/text/tis620.h"
#include "tools/admin/command.h"
#include "tools/admin/site_args.h"
#include "tools/admin/site_run.h"

namespace quiln::admin {
namespace {

const char* kUsage =
    "usage: quiln-admin report [--settings FILE] --code CODE [--from DD/MM/YYYY] [--to DD/MM/YYYY]\n"
    "         [--time-from HH:MM:SS] [--time-to HH:MM:SS] [--number A..B] [--type A..B] [--company A..B]\n"
    "         [--product A..B] [--table A..B] [--eject Y|N] --out FILE.pdf|FILE.csv|FILE.xlsx [--user CODE]\n";

// Every job of the run goes into the one PDF file.
class PdfDevice final : public platform::PrintDevice {
 public:
  explicit PdfDevice(QString path) : path_(std::move(path)) {}
  QStringList printers() const override { return {}; }
  std::unique_ptr<platform::Canvas> startJob(const QString&, const QString&, bool, const QString&) override {
    return platform::pdfCanvas(path_, 300);
  }
  void printerSetup() override {}

 private:
  QString path_;
};

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) { return text::lowerAscii(a) == b; });
}

std::string padded(std::string code, size_t width) {
  text::upperInPlace(code);
  code.resize(std::max(width, code.size()), ' ');
  return code;
}

// "A..B" into the two ends (either may be left out to keep the default).
bool range(Args& args, const char* name, std::string& from, std::string& to, size_t width) {
  const std::string v = takeOption(args, name);
  if (v.empty()) return true;
  const size_t dots = v.find("..");
  if (dots == std::string::npos) {
    std::fprintf(stderr, "quiln-admin report: --%s wants A..B\n", name);
    return false;
  }
  if (dots > 0) from = padded(text::utf8ToTis620(v.substr(0, dots)), width);
  if (dots + 2 < v.size()) to = padded(text::utf8ToTis620(v.substr(dots + 2)), width);
  return true;
}

bool dateOption(Args& args, const char* name, text::Date& date) {
  const std::string v = takeOption(args, name);
  if (v.empty()) return true;
  const text::Date d = text::ctod(v);
  if (d == text::kEmptyDate) {
    std::fprintf(stderr, "quiln-admin report: --%s %s is not a date (DD/MM/YYYY)\n", name, v.c_str());
    return false;
  }
  date = d;
  return true;
}

bool timeOption(Args& args, const char* name, std::string& time) {
  std::string v = takeOption(args, name);
  if (v.empty()) return true;
  if (v.size() == 5) v += ":00";
  if (v.size() != 8 || v[2] != ':' || v[5] != ':') {
    std::fprintf(stderr, "quiln-admin report: --%s %s is not a time (HH:MM:SS)\n", name, v.c_str());
    return false;
  }
  time = v;
  return true;
}

int failed(const Status& s) {
  std::fprintf(stderr, "quiln-admin report: %s\n", text::tis620ToUtf8(s.message()).c_str());
  return 1;
}

int run(const Args& given) {
  Args args = given;
  const std::string settingsFile = takeOption(args, "settings");
  const std::string code = takeOption(args, "code");
  const std::string out = takeOption(args, "out");
  const std::string userCode = takeOption(args, "user");
  const bool csv = endsWith(out, ".csv");
  const bool xlsx = endsWith(out, ".xlsx");
  if (code.empty() || out.empty() || (!csv && !xlsx && !endsWith(out, ".pdf"))) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  SiteRun site("report");
  site.readSettings(settingsFile.empty() ? std::nullopt : std::optional<std::string_view>(settingsFile));
  core::Settings& settings = site.settings();
  const data::SiteFolders folders = site.folders();
  core::ProgramSession& session = site.session();
  data::TableContext& tables = session.tableContext();
  platform::Clock& clock = site.program().clock();
  // A table or index that will not open (damaged, refused) is a runtime error, as is a fault in the
  // report's expressions: either ends the command with a line and status 1.
  try {
    // The work tables carry the user's code: the one given, else the site's first user.
    if (!site.login(userCode)) return 1;
    if (!reports::openReportTables(tables, folders, settings.CTABLE)) return 1;
    std::string trimmedUser = site.user().CUSER;
    while (!trimmedUser.empty() && trimmedUser.back() == ' ') trimmedUser.pop_back();

    reports::ReportSelection sel = reports::initialSelection(session.tables(), clock.today());
    sel.cRepNam = padded(text::utf8ToTis620(code), 8);
    std::string eject = takeOption(args, "eject");
    if (!eject.empty()) sel.cEject = padded(eject.substr(0, 1), 1);
    if (!dateOption(args, "from", sel.dDayBeg) || !dateOption(args, "to", sel.dDayEnd) ||
        !timeOption(args, "time-from", sel.cTimBeg) || !timeOption(args, "time-to", sel.cTimEnd) ||
        !range(args, "number", sel.cNumBeg, sel.cNumEnd, 0) || !range(args, "type", sel.cTypBeg, sel.cTypEnd, 10) ||
        !range(args, "company", sel.cComBeg, sel.cComEnd, 10) || !range(args, "product", sel.cProBeg, sel.cProEnd, 20) ||
        !range(args, "table", sel.cTabBeg, sel.cTabEnd, 10))
      return 2;
    if (!args.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    reports::SelectionBinding binding(session.env(), sel);

    rdd::WorkArea* list = session.tables().find("RepList");
    auto listed = list->seek(sel.cRepNam);
    if (!listed) return failed(listed.status());
    if (!*listed) {
      std::fprintf(stderr, "quiln-admin report: no report %s in RepList\n", code.c_str());
      return 1;
    }
    const bool layout = sel.cRepNam[0] == 'D';
    if ((csv || xlsx) && layout) {
      std::fprintf(stderr, "quiln-admin report: %s is a layout report; it has no %s form\n", code.c_str(),
                   csv ? "CSV" : "Excel");
      return 2;
    }

    reports::ReportContext ctx{tables, session.env(), folders, trimmedUser, sel, {}};
    if (csv) {
      reports::PrintedReport printed;
      if (reports::REPSTART(ctx, settings, {nullptr, {}, &printed}) != reports::RunOutcome::Printed) return 1;
      std::ofstream file(out, std::ios::binary);
      file << reports::csvOf(printed);
      if (!file.flush()) {
        std::fprintf(stderr, "quiln-admin report: cannot write %s\n", out.c_str());
        return 1;
      }
    } else if (xlsx) {
      reports::PrintedReport printed;
      if (reports::REPSTART(ctx, settings, {nullptr, {}, &printed}) != reports::RunOutcome::Printed) return 1;
      std::string error;
      if (!reports::writeXlsx(printed, out, error)) {
        std::fprintf(stderr, "quiln-admin report: cannot write %s: %s\n", out.c_str(), error.c_str());
        return 1;
      }
    } else {
      // Fonts for the PDF need a GUI application; without a display it draws offscreen.
      if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      int argc = 1;
      char name[] = "quiln-admin";
      char* argv[] = {name, nullptr};
      QGuiApplication app(argc, argv);
      platform::installPrintFontSubstitutions();
      PdfDevice device(QString::fromLocal8Bit(out.c_str()));
      switch (reports::runReport(ctx, settings, {&device, {}, nullptr})) {
        case reports::RunOutcome::Printed: break;
        case reports::RunOutcome::NotPrinted:
          std::fprintf(stderr, "quiln-admin report: cannot write %s\n", out.c_str());
          return 1;
        default: return 1;
      }
    }
    session.closeAll();
  } catch (const expr::RuntimeError& e) {
    std::fprintf(stderr, "quiln-admin report: %s\n", text::tis620ToUtf8(e.what()).c_str());
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}

const Registration reg({"report",
                        "[--settings FILE] --code CODE [--from D] [--to D] [--time-from T] [--time-to T] "
                        "[--number A..B] [--type A..B] [--company A..B] [--product A..B] [--table A..B] "
                        "[--eject Y|N] --out FILE.pdf|FILE.csv|FILE.xlsx [--user CODE]  a report without the screen",
                        run});

}  // namespace
}  // namespace quiln::admin
