// The demo content holds together as the weighing screen expects it.
#include <gtest/gtest.h>

#include <map>

#include "data/testing/site.h"
#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"
#include "tools/admin/demo/demo_data.h"

namespace quiln::admin {
namespace {

using data::findTable;
using data::indexPath;
using data::SiteFolders;
using data::tablePath;
using data::TableDef;
using data::TableReport;

TEST(Demo, TicketsAgreeWithTheirLinesAndEveryIndexIsSound) {
  data::testing::TempFolder root;
  SiteFolders site = data::testing::makeSite(root);
  ASSERT_TRUE(data::addUsers(site, demoUsers()));
  // A fixed day and the fixed 42 keep the run independent of the calendar, and every date check
  // below is measured from this day.
  const text::Date today = text::fromYmd(2024, 3, 28);
  auto summary = writeDemoData(site, today, 42, {"ADMIN", "CLERK"});
  ASSERT_TRUE(summary) << summary.status().message();
  EXPECT_GE(summary->tickets, 200);
  EXPECT_GT(summary->auditRecords, 0);
  for (const TableDef& def : data::permanentTables()) {
    TableReport r = data::checkTable(site, def);
    EXPECT_TRUE(r.faults.empty()) << def.name << ": " << (r.faults.empty() ? "" : r.faults[0]);
  }

  // Lines by ticket, in index order: ITEM counts every line, the sums only unmarked ones.
  rdd::Workspace ws;
  rdd::WorkArea& lines = ws.area(1);
  ASSERT_TRUE(lines.use(tablePath(site, *findTable("WData"))));
  ASSERT_TRUE(lines.openIndex(indexPath(site, *findTable("WData"))));
  struct Sums {
    double gross = 0, tare = 0;
    int items = 0;
  };
  // operator[] adds a zeroed entry for an INDENT not seen before, so the first line of a ticket
  // starts its count and sums at 0.
  std::map<std::string, Sums> byIndent;
  ASSERT_TRUE(lines.goTop());
  for (; !lines.eof(); (void)lines.skip()) {
    Sums& s = byIndent[lines.get("INDENT")->text];
    ++s.items;
    // The expected ITEM is the running count within the ticket, zero-filled to four places: the
    // third line of a ticket must hold "0003". Lines marked deleted take a number too, so the
    // count goes up before the mark is looked at.
    char item[16];
    std::snprintf(item, sizeof item, "%04d", s.items);
    EXPECT_EQ(lines.get("ITEM")->text, item);
    if (!lines.deleted()) {
      s.gross += lines.get("GROSS")->number;
      s.tare += lines.get("TARE")->number;
    }
  }
  rdd::WorkArea& head = ws.area(2);
  ASSERT_TRUE(head.use(tablePath(site, *findTable("Data"))));
  int count = 0, deleted = 0;
  text::Date first = today;
  ASSERT_TRUE(head.goTop());
  for (; !head.eof(); (void)head.skip()) {
    ++count;
    deleted += head.deleted();
    first = std::min(first, head.get("DATE")->date);
    // A ticket without lines gets an empty entry here, and the check for at least one item then
    // fails for it.
    const Sums& s = byIndent[head.get("INDENT")->text];
    EXPECT_GE(s.items, 1);
    EXPECT_DOUBLE_EQ(head.get("GROSS")->number, s.gross);
    EXPECT_DOUBLE_EQ(head.get("TARE")->number, s.tare);
  }
  EXPECT_EQ(count, summary->tickets);
  // The size would exceed count if lines carried an INDENT that no ticket has, and fall short if
  // two tickets shared one.
  EXPECT_EQ(byIndent.size(), static_cast<size_t>(count));  // every line belongs to a ticket
  EXPECT_GT(deleted, 0);
  // first starts at today and only moves back, so the oldest ticket must lie at least 20 days
  // before it.
  EXPECT_GE(today - first, 20);

  // The first field of record 1 holds the next ticket number, not the last one used: after 200
  // tickets it must read 201.
  auto consec = dbf::Table::open(tablePath(site, *findTable("consec")));
  ASSERT_TRUE((*consec)->goTo(1));
  EXPECT_EQ(std::stoi((*consec)->get(0).text), count + 1);
}

}  // namespace
}  // namespace quiln::admin
