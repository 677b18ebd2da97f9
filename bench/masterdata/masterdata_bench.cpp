// The company screen on a table of 100,000 companies: opening (OPEN of table and index, then the
// seek of a code), the buttons that move, and the grid (its rows from the index, then a page of
// visible rows read at the top, the middle and the end). Each figure is the median of its runs.
// Run: bench_masterdata [FOLDER] [RECORDS]; the folder is emptied first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/bench_helpers.h"
#include "bench/common/bench_table.h"
#include "core/rights.h"
#include "data/access.h"
#include "data/catalogue.h"
#include "data/zero.h"
#include "masterdata/code_table.h"
#include "masterdata/ui/code_table_grid.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_sound.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"

using namespace quiln;

namespace {

using bench::check;

double median(const std::function<void()>& run, int times = 21) {
  std::vector<double> ms;
  for (int i = 0; i < times; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) + "/" : "/tmp/quiln-bench-masterdata/";
  const uint32_t records = argc > 2 ? uint32_t(std::atoi(argv[2])) : 100'000;
  // Codes in an order other than the index's, so the index is not the natural order.
  bench::makeTable(folder, "Company", records, [records](rdd::WorkArea& a, uint32_t i) {
    const uint32_t n = (i * 7919u) % records;
    check(a.put("CODE", dbf::Value::character("C" + data::ZERO(n, 6))), "put");
    check(a.put("NAME", dbf::Value::character("Company number " + std::to_string(n))), "put");
    check(a.put("ADDR1", dbf::Value::character("99/9 Phahonyothin Road")), "put");
  });

  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock;
  platform::FakeSound sound;
  core::CurrentUser user{"ADMIN ", "Admin", std::string(20, core::kRightGranted)};
  data::TableContext tables{ws, ui, clock};
  masterdata::CodeTableContext ctx{tables, sound, user, folder, folder, "", {}};
  const std::string middle = "C" + data::ZERO(records / 2, 6);

  std::printf("bench_masterdata: %u companies\n", records);
  std::printf("  open and position on a code      %8.2f ms\n", median([&] {
                masterdata::CodeTableScreen s(masterdata::Member::Company, ctx, masterdata::Mode::Maintenance);
                if (!s.open(middle)) std::exit(1);
                s.close();
              }));
  std::printf("  open on an empty code (the menu) %8.2f ms\n", median([&] {
                masterdata::CodeTableScreen s(masterdata::Member::Company, ctx, masterdata::Mode::Maintenance);
                if (!s.open("")) std::exit(1);
                s.close();
              }));
  masterdata::CodeTableScreen s(masterdata::Member::Company, ctx, masterdata::Mode::Maintenance);
  if (!s.open(middle)) return 1;
  std::printf("  top and bottom buttons           %8.3f ms\n", median([&] {
                s.top();
                s.bottom();
              }));
  std::printf("  CODCHK of a new code             %8.3f ms\n", median([&] {
                if (!s.CODCHK("C0000001  ", "ZZZ       ")) std::exit(1);
              }));
  double rowsMs = 0;
  std::unique_ptr<masterdata::CodeTableGrid> model;
  rowsMs = median(
      [&] {
        model = std::make_unique<masterdata::CodeTableGrid>(
            s.area(), std::vector<masterdata::GridColumn>{{QStringLiteral("code"), "CODE"}, {QStringLiteral("name"), "NAME"}});
      },
      21);
  std::printf("  grid opening                     %8.3f ms\n", rowsMs);
  std::printf("  a page of 30 rows (top, middle, end, fresh) %8.3f ms\n", median([&] {
                model = std::make_unique<masterdata::CodeTableGrid>(
                    s.area(), std::vector<masterdata::GridColumn>{{QStringLiteral("code"), "CODE"}, {QStringLiteral("name"), "NAME"}});
                for (int start : {0, int(records / 2), int(records) - 30})
                  for (int r = start; r < start + 30; ++r) (void)model->index(r, 1).data();
              }) - rowsMs);
  if (!s.area().seek(middle).value()) return 1;
  std::printf("  row of the current record (fresh grid) %8.3f ms\n", median([&] {
                model->reload();
                if (int r = model->rowOf(s.recno()); r != int(records / 2)) {
                  std::fprintf(stderr, "row %d, recno %u\n", r, s.recno());
                  std::exit(2);
                }
              }));
  s.close();
  std::filesystem::remove_all(folder);
  return 0;
}
