// The audit screen at 100,000 audit records: the table opened on its first record, then the dialog
// shown up to its grid painted once (offscreen), then closed. Processor time of the process (the
// machine may be busy with other work) and wall time, medians of RUNS runs.
// Run: bench_audit [FOLDER] [RECORDS] [RUNS]; the folder is emptied first.
#include <time.h>

#include <QApplication>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audit/screen/audit_screen.h"
#include "audit/screen/ui/audit_dialog.h"
#include "bench/common/bench_helpers.h"
#include "bench/common/bench_table.h"
#include "data/zero.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/rdd/workarea.h"

using namespace quiln;

namespace {

using bench::check;

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double wallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : "/tmp/quiln-bench-audit/";
  const uint32_t records = argc > 2 ? uint32_t(std::atoi(argv[2])) : 100'000;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  bench::makeTable(folder, "Audit", records, [](rdd::WorkArea& a, uint32_t i) {
    check(a.put("DATE", dbf::Value::ofDate(text::fromYmd(2020, 1, 1) + int(i / 300))), "put");
    check(a.put("TIME", dbf::Value::character(bench::timeOf(i, 300))), "put");
    check(a.put("TICKET", dbf::Value::character(data::ZERO(i + 1, 10))), "put");
    check(a.put("STAFF", dbf::Value::character("ADMIN")), "put");
    check(a.put("DESCRIP", dbf::Value::character("Gross weight")), "put");
    check(a.put("OLDDATA", dbf::Value::character("12340")), "put");
    check(a.put("NEWDATA", dbf::Value::character("12430")), "put");
  });

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock;
  data::TableContext tables{ws, ui, clock};
  audit::AuditScreen screen(tables, folder, folder);

  std::vector<double> openCpu, dialogCpu, totalWall;
  for (int run = 0; run < runs; ++run) {
    const double c0 = cpuMs(), w0 = wallMs();
    if (!screen.open()) return 1;
    const double c1 = cpuMs();
    double c2 = 0;
    int rows = 0;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      auto* grid = dialog ? dialog->findChild<QTableView*>(QStringLiteral("auditGrid")) : nullptr;
      if (!grid) std::exit(1);
      (void)grid->grab();  // lays out and paints the visible rows
      rows = grid->model()->rowCount();
      c2 = cpuMs();
      dialog->close();
    });
    audit::showAuditDialog(nullptr, screen, std::string(20, ' '), QFont());
    totalWall.push_back(wallMs() - w0);
    openCpu.push_back(c1 - c0);
    dialogCpu.push_back(c2 - c1);
    if (rows != int(records)) {
      std::fprintf(stderr, "the grid shows %d rows of %u\n", rows, records);
      return 1;
    }
  }
  std::printf("bench_audit: %u audit records, %d runs (medians)\n", records, runs);
  std::printf("  open Audit on its first record (processor)  %9.2f ms\n", median(openCpu));
  std::printf("  dialog up to the painted grid (processor)   %9.2f ms\n", median(dialogCpu));
  std::printf("  both, wall                                  %9.2f ms\n", median(totalWall));
  return 0;
}
