// A columnar report of one month (about 30,000 tickets, 60,000 lines) out of 1,000,000 tickets with
// 2 lines each: the scan, the work table and every page rendered to PDF. The site is made once
// (kept in FOLDER for later runs); the run goes in a child process so its peak memory is its own.
// Run: bench_reports [FOLDER] [TICKETS]; QUILN_BENCH_THAI=1 makes a site of Thai texts (in a
// folder of its own: the site is made once); QUILN_BENCH_NODRAW=1 runs the report without drawing;
// QUILN_BENCH_OUT=csv or xlsx writes the month's spreadsheet file instead of the PDF.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench/common/bench_helpers.h"
#include "core/console_ui.h"
#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "data/site.h"
#include "data/zero.h"
#include "platform/fakes/fake_clock.h"
#include "platform/print/qt_canvas.h"
#include "reports/report_export.h"
#include "reports/report_run.h"
#include "reports/selection.h"
#include "reports/work_table.h"
#include "runtime/dbf/table.h"
#include "runtime/os/memory.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

using namespace quiln;

namespace {

std::string root = "/tmp/quiln-bench-reports/";
uint32_t tickets = 1'000'000;
// QUILN_BENCH_THAI=1 when the site is made: Thai company names, and a Thai text on every line.
const bool thai = std::getenv("QUILN_BENCH_THAI") != nullptr;
const text::Date firstDay = text::fromYmd(2021, 1, 1);
constexpr uint32_t kPerDay = 1000;

using bench::check;

data::SiteFolders folders() { return {root + "table/", root + "data/", root + "backup/", root + "work/"}; }

std::unique_ptr<dbf::Table> exclusive(const std::string& path) {
  dbf::TableOptions o;
  o.exclusive = true;
  auto t = dbf::Table::open(path, o);
  if (!t.ok()) check(t.status(), path.c_str());
  return std::move(t.value());
}

void makeSite() {
  std::filesystem::remove_all(root);
  const data::SiteFolders f = folders();
  for (const std::string* p : {&f.table, &f.data, &f.backup, &f.work}) std::filesystem::create_directories(*p);
  check(data::createPermanentTables(f), "create");
  {
    auto t = exclusive(data::tablePath(f, *data::findTable("Company")));
    for (int i = 0; i < 7; ++i) {
      check(t->append(), "append");
      check(t->put("CODE", dbf::Value::character("C00" + std::to_string(i))), "put");
      const std::string name = thai ? text::utf8ToTis620("ห้างหุ้นส่วนจำกัด น้ำใจ ") : std::string("Company ");
      check(t->put("NAME", dbf::Value::character(name + std::to_string(i))), "put");
    }
    check(t->close(), "close");
  }
  {
    auto t = exclusive(data::tablePath(f, *data::findTable("RepList")));
    check(t->append(), "append");
    check(t->put("CODE", dbf::Value::character("MONTH")), "put");
    check(t->put("NAME", dbf::Value::character("Monthly list by company")), "put");
    check(t->close(), "close");
  }
  std::ofstream(f.table + "MONTH.txt", std::ios::binary)
      << "INDEX COMPANY+DTOS(DATE)+TIME+ITEM\r\nGROUP COMPANY\r\nGHEAD TRIM(COMPANY->NAME)\r\n"
         "CT 01 Date\r\nCD101 DTOC(DATE)\r\nCT 02 Ticket\r\nCD102 TICKET\r\nCSZ02 11\r\n"
         "CT 03 Product\r\nCD103 " +
             (thai ? text::utf8ToTis620("IIF(PRODUCT = 'SAND', 'ทรายหยาบ', 'หินเบอร์ 3/4')") : std::string("PRODUCT")) +
             "\r\nCT 04 Gross\r\nCD304 GROSS\r\nCP 04 999,999\r\n"
         "CT 05 Tare\r\nCD305 TARE\r\nCP 05 999,999\r\nCT 06 Net\r\nCD306 GROSS-TARE\r\nCP 06 999,999\r\n";
  auto head = exclusive(data::tablePath(f, *data::findTable("Data")));
  auto lines = exclusive(data::tablePath(f, *data::findTable("WData")));
  for (uint32_t i = 0; i < tickets; ++i) {
    const text::Date date = firstDay + static_cast<text::Date>(i / kPerDay);
    const uint32_t secs = 6 * 3600 + (i % kPerDay) * 43;
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", secs / 3600, secs / 60 % 60, secs % 60);
    const std::string indent = data::linkKeyAt(date, static_cast<int>(secs), static_cast<int>(i % 100));
    check(head->append(), "append");
    check(head->put("TICKET", dbf::Value::character(data::ZERO(i + 1, 10))), "put");
    check(head->put("DATE", dbf::Value::ofDate(date)), "put");
    check(head->put("TIME", dbf::Value::character(time)), "put");
    check(head->put("CARTYPE", dbf::Value::character("IN")), "put");
    check(head->put("COMPANY", dbf::Value::character("C00" + std::to_string(i % 7))), "put");
    check(head->put("STAFF", dbf::Value::character("ADMIN")), "put");
    check(head->put("INDENT", dbf::Value::character(indent)), "put");
    for (int k = 1; k <= 2; ++k) {
      check(lines->append(), "append");
      check(lines->put("INDENT", dbf::Value::character(indent)), "put");
      check(lines->put("RECORD", dbf::Value::character(indent.substr(0, 13) + data::ZERO(k, 2))), "put");
      check(lines->put("ITEM", dbf::Value::character(data::ZERO(k, 4))), "put");
      check(lines->put("DATE", dbf::Value::ofDate(date)), "put");
      check(lines->put("PRODUCT", dbf::Value::character(k == 1 ? "SAND" : "ROCK")), "put");
      check(lines->put("GROSS", dbf::Value::numeric(25000 + i % 1000, 10, 3)), "put");
      check(lines->put("TARE", dbf::Value::numeric(9000 + i % 500, 10, 3)), "put");
    }
  }
  check(head->close(), "close");
  check(lines->close(), "close");
  for (const char* t : {"Data", "WData", "Company", "RepList"}) check(data::reindexTable(f, *data::findTable(t)), t);
}

double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

int runReport() {
  int argc = 1;
  char name[] = "bench_reports";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  platform::installPrintFontSubstitutions();

  core::Settings settings;
  const data::SiteFolders f = folders();
  settings.CDRV1 = f.table;
  settings.CDRV2 = f.data;
  settings.CDRV3 = f.backup;
  settings.CDRV4 = f.work;
  settings.CHLINE = "Bench Weighbridge";
  settings.CFONT1 = settings.CFONT2 = settings.CFONT3 = "Tahoma";
  settings.CHEIGHT1 = settings.CHEIGHT2 = settings.CHEIGHT3 = "-10";
  settings.LMARGIN = settings.RMARGIN = settings.TMARGIN = "0.2";
  settings.BMARGIN = "1.0";
  core::CurrentUser user;
  user.CUSER = "ADMIN ";
  core::ConsoleUi ui;
  platform::FakeClock clock(firstDay + 530, platform::TimeOfDay{9, 0, 0, 0});
  core::ProgramSession session(settings, user, ui, clock);

  if (!reports::openReportTables(session.tableContext(), f, "Group")) return 1;
  reports::ReportSelection sel = reports::initialSelection(session.tables(), clock.today());
  sel.dDayBeg = firstDay + 500;
  sel.dDayEnd = firstDay + 529;
  sel.cRepNam = "MONTH   ";
  reports::SelectionBinding binding(session.env(), sel);
  (void)session.tables().find("RepList")->goTop();
  reports::ReportContext ctx{session.tableContext(), session.env(), f, "ADMIN", sel, {}};

  // The scan and the work table on their own first (the full run below makes them again).
  {
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    reports::ReportFilter filter(session.env(), "", "");
    if (!reports::REPCREATE(ctx, filter, "COMPANY+DTOS(DATE)+TIME+ITEM")) return 1;
    std::printf("work table alone (scan of the month, fill, index): %.2f s, processor %.2f s, %ld tickets read\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpuSeconds() - cpu0,
                reports::lastScanCount());
    (void)session.tables().find("RepList")->goTop();
  }
  const double cpuStart = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();

  struct PdfDevice : platform::PrintDevice {
    QStringList printers() const override { return {}; }
    std::unique_ptr<platform::Canvas> startJob(const QString&, const QString&, bool, const QString&) override {
      return platform::pdfCanvas(QString::fromStdString(root + "month.pdf"), 300);
    }
    void printerSetup() override {}
  } device;
  // As the program runs them: a PDF keeps no printed lines; the spreadsheet files (and the run
  // without drawing) keep them and draw nothing.
  const std::string out = std::getenv("QUILN_BENCH_OUT") ? std::getenv("QUILN_BENCH_OUT") : "pdf";
  const bool draw = out == "pdf" && std::getenv("QUILN_BENCH_NODRAW") == nullptr;
  reports::PrintedReport printed;
  const auto outcome = reports::REPSTART(ctx, settings, {draw ? &device : nullptr, {}, draw ? nullptr : &printed});
  std::string file = draw ? root + "month.pdf" : std::string();
  bool written = outcome == reports::RunOutcome::Printed;
  if (written && out == "csv") {
    file = root + "month.csv";
    std::ofstream(file, std::ios::binary) << reports::csvOf(printed);
  } else if (written && out == "xlsx") {
    file = root + "month.xlsx";
    std::string error;
    written = reports::writeXlsx(printed, file, error);
    if (!written) std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto rows = session.tables().find("RepData")->recordCount();
  long details = 0;
  for (const auto& l : printed.lines) details += l.kind == reports::PrintedLine::Kind::Detail;
  std::printf("report (%s): %s, %.2f s, processor %.2f s, %ld tickets read, %ld work table rows, %ld detail lines kept, "
              "%lld bytes written\n",
              draw ? "pdf" : out == "pdf" ? "no drawing" : out.c_str(), written ? "printed" : "NOT printed", secs,
              cpuSeconds() - cpuStart, reports::lastScanCount(), rows.ok() ? static_cast<long>(*rows) : -1L, details,
              file.empty() ? 0LL : static_cast<long long>(std::filesystem::file_size(file)));
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  quiln::os::keepFreedMemory();
  if (argc > 1) root = std::string(argv[1]) + "/";
  if (argc > 2) tickets = static_cast<uint32_t>(std::stoul(argv[2]));
  if (!std::filesystem::exists(root + "data/Data.NTX")) {
    const auto start = std::chrono::steady_clock::now();
    makeSite();
    std::printf("site: %u tickets, %u lines made in %.1f s\n", tickets, 2 * tickets,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const pid_t child = fork();
  if (child == 0) {
    const int code = runReport();
    std::fflush(stdout);
    std::_Exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::printf("peak RSS of the run: %ld MB; processor time %.2f s (user %.2f s, system %.2f s)\n",
              usage.ru_maxrss / 1024,
              usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6,
              usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
