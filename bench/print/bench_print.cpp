// The ticket document of 20 lines through the demo site's Ticket1.txt, from the click (PROPRN)
// to the finished job: the template loaded into its work table, every section drawn, the pages
// played onto a PDF at 300 dpi as the preview plays them onto its printer.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "core/program_environment.h"
#include "platform/print/qt_canvas.h"
#include "printing/testing/print_fixture.h"
#include "runtime/expr/environment.h"
#include "tools/admin/demo/demo_templates.h"

namespace {

using namespace quiln;

void BM_TicketDocument20Lines(benchmark::State& state) {
  printing::testing::PrintFixture f;
  (void)admin::writeDemoTemplates(f.folder());
  std::vector<printing::testing::TicketLine> lines;
  for (int i = 1; i <= 20; ++i)
    lines.push_back({"P" + std::to_string(i), i % 3 ? "" : "remark", 20000.0 + i, 9000.0 + i});
  f.makeTicket("IN", lines);
  core::registerProgramFunctions(f.session.env());
  for (const char* name : {"CHLINE", "CHADDR1", "CHADDR2", "CHADDR3", "CTABLE", "CSTAFF"})
    f.session.env().define(name, expr::Value::str("Demo text"));
  QTemporaryDir out;
  const QString pdf = out.filePath(QStringLiteral("ticket.pdf"));
  f.ctx->canvas = [&] { return platform::pdfCanvas(pdf, 300); };
  for (auto _ : state) printing::PROPRN(*f.ctx, 1);
  state.counters["pages"] = 3;
}
BENCHMARK(BM_TicketDocument20Lines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
