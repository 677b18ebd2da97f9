// Four workstations, each its own process, save 200 tickets with two lines at the same time on
// one site; afterwards the numbers are distinct and gapless, every line belongs to its ticket, the
// ticket totals are the sums of the lines, and every table and index checks sound.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "data/site.h"
#include "runtime/testing/support.h"
#include "weighing/tests/screen_fixture.h"

namespace quiln::weighing::testing {
namespace {

TEST_F(ScreenTest, FourWorkstationsSaveTicketsWithLinesAtTheSameTime) {
  constexpr int kWorkers = 4, kTickets = 200;
  // Every worker's own exit status counts: one that saw its ticket wrong stops with 5.
  std::string command = "(pids=; ";
  for (int w = 1; w <= kWorkers; ++w)
    command += std::string("'") + WORKER + "' '" + folders.table + "' '" + folders.data + "' " + std::to_string(w) +
               " " + std::to_string(kTickets) + " & pids=\"$pids $!\"; ";
  command += "rc=0; for p in $pids; do wait $p || rc=1; done; exit $rc) 2>'" + root.file("workers.err") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << quiln::testing::readAll(root.file("workers.err"));

  rdd::Workspace ws;
  data::TableContext c{ws, ui, clock};
  ASSERT_TRUE(data::OPEN(c, folders.data, "WData", "indent+record", false, "WData", "WData"));
  std::map<std::string, std::pair<double, double>> sums;
  std::map<std::string, int> lineCount;
  rdd::WorkArea& d = ws.current();
  ASSERT_TRUE(d.goTop());
  while (!d.eof()) {
    const std::string indent = d.get("INDENT").value().text;
    sums[indent].first += d.get("GROSS").value().number;
    sums[indent].second += d.get("TARE").value().number;
    ++lineCount[indent];
    ASSERT_TRUE(d.skip(1));
  }
  ASSERT_TRUE(data::OPEN(c, folders.data, "Data", "dtos(date)+time+ticket", false, "Data", "Data"));
  rdd::WorkArea& h = ws.current();
  std::set<std::string> numbers, indents;
  ASSERT_TRUE(h.goTop());
  while (!h.eof()) {
    numbers.insert(h.get("TICKET").value().text);
    const std::string indent = h.get("INDENT").value().text;
    indents.insert(indent);
    EXPECT_EQ(lineCount[indent], 2) << indent;
    EXPECT_EQ(h.get("GROSS").value().number, sums[indent].first) << indent;
    EXPECT_EQ(h.get("TARE").value().number, sums[indent].second) << indent;
    ASSERT_TRUE(h.skip(1));
  }
  EXPECT_EQ(numbers.size(), size_t(kWorkers * kTickets));
  EXPECT_EQ(*numbers.begin(), "0000000001");
  EXPECT_EQ(*numbers.rbegin(), "0000000800");
  EXPECT_EQ(indents.size(), size_t(kWorkers * kTickets));
  EXPECT_EQ(sums.size(), indents.size());  // no line outside a ticket
  EXPECT_EQ(consecCode(), "801");
  (void)ws.closeAll();
  for (const data::TableDef& def : data::permanentTables()) {
    const data::TableReport r = data::checkTable(folders, def);
    EXPECT_TRUE(r.faults.empty()) << def.name << ": " << (r.faults.empty() ? "" : r.faults[0]);
  }
}

}  // namespace
}  // namespace quiln::weighing::testing
