// The trucks on site against the lines: what a rebuild takes, what a check reports, and the hold's
// rows (kept moments, reused slots).
#include <gtest/gtest.h>

#include "data/access.h"
#include "data/on_site.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "runtime/dbf/table.h"
#include "runtime/text/blanks.h"
#include "runtime/text/tis620.h"

namespace quiln::data {
namespace {

using dbf::Value;

const text::Date kToday = text::fromYmd(2024, 5, 20);

void mark(const SiteFolders& site, const char* table, uint32_t recno) {
  xbase::Session session;
  rdd::WorkArea& a = session.tables().area(1);
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  ASSERT_TRUE(a.use(tablePath(site, *findTable(table)), {}, exclusive));
  ASSERT_TRUE(a.openIndex(indexPath(site, *findTable(table))));
  ASSERT_TRUE(a.goTo(recno));
  ASSERT_TRUE(a.setDeleted(true));
  ASSERT_TRUE(a.close());
}

// Tickets 1-4, plates in REMARK1. Waiting within 30 days: lines "1a" (tare) and "2a" (gross).
class OnSiteSite : public ::testing::Test {
 protected:
  void SetUp() override {
    site = testing::makeSite(root);
    struct Ticket {
      const char* number;
      text::Date date;
      int seconds;
      const char* plate;
    };
    const Ticket tickets[] = {{"0000000001", kToday, 36000, "70-1111"},
                              {"0000000002", kToday - 1, 36000, "70-2222"},
                              {"0000000003", kToday, 40000, "70-3333"},
                              {"0000000004", kToday - 40, 36000, "70-4444"}};
    std::vector<std::map<std::string, Value>> heads;
    for (const Ticket& t : tickets)
      heads.push_back({{"TICKET", Value::character(t.number)}, {"DATE", Value::ofDate(t.date)},
                       {"TIME", Value::character("10:00:00")}, {"COMPANY", Value::character("A1")},
                       {"REMARK1", Value::character(t.plate)}, {"INDENT", Value::character(indent(t.number[9] - '0', t.date))}});
    testing::addRecords(site, "Data", heads);
    struct Line {
      int ticket;
      const char* name;
      double tare, gross;
    };
    const Line lines[] = {{1, "1a", 1200, 0}, {1, "1b", 1200, 25000}, {2, "2a", 0, 30000}, {2, "2b", 900, 0},
                          {3, "3a", 1500, 0}, {4, "4a", 1100, 0}};
    std::vector<std::map<std::string, Value>> recs;
    for (const Line& l : lines) {
      const text::Date date = tickets[l.ticket - 1].date;
      recs.push_back({{"INDENT", Value::character(indent(l.ticket, date))}, {"RECORD", Value::character(record(l.name))},
                      {"DATE", Value::ofDate(date)}, {"PRODUCT", Value::character("P1")},
                      {"TARE", Value::numeric(l.tare)}, {"GROSS", Value::numeric(l.gross)}});
    }
    testing::addRecords(site, "WData", recs);
    mark(site, "WData", 4);  // line 2b
    mark(site, "Data", 3);   // ticket 3, whose line is not marked
  }

  static std::string indent(int ticket, text::Date date) { return linkKeyAt(date, 36000 + ticket, 0); }
  // A RECORD key of its own for each line name.
  static std::string record(const std::string& name) {
    return linkKeyAt(kToday, 50000 + (name[0] - '0') * 10 + (name[1] - 'a'), 0);
  }

  std::vector<std::string> waitingRecords() {
    auto rows = readOnSite(site.data);
    EXPECT_TRUE(rows) << rows.status().message();
    std::vector<std::string> out;
    if (rows)
      for (const OnSiteRow& r : *rows) out.push_back(r.record);
    return out;
  }

  testing::TempFolder root;
  SiteFolders site;
};

TEST_F(OnSiteSite, RebuildTakesTheWaitingLinesOfTheDaysAndCheckAgrees) {
  auto built = rebuildOnSite(site, "REMARK1", kToday - 29);
  ASSERT_TRUE(built) << built.status().message();
  EXPECT_EQ(*built, 2u);
  EXPECT_EQ(waitingRecords(), (std::vector<std::string>{record("2a"), record("1a")}));  // oldest first
  auto rows = readOnSite(site.data);
  EXPECT_EQ(text::trimTrailingBlanks((*rows)[0].plate), "70-2222");
  EXPECT_EQ((*rows)[0].taken, 'G');
  EXPECT_EQ((*rows)[1].taken, 'T');
  EXPECT_EQ((*rows)[1].weight, 1200);
  OnSiteReport r = checkOnSite(site, "REMARK1", kToday - 29);
  EXPECT_TRUE(r.faults.empty()) << r.faults[0];
  EXPECT_EQ(r.rows, 2u);
  EXPECT_EQ(r.waiting, 2u);
  // More days take the old truck too.
  EXPECT_EQ(*rebuildOnSite(site, "REMARK1", kToday - 59), 3u);
}

TEST_F(OnSiteSite, CheckNamesEveryDisagreementAndRebuildMendsThem) {
  ASSERT_TRUE(rebuildOnSite(site, "REMARK1", kToday - 29));
  EXPECT_FALSE(checkOnSite(site, "NOSUCHFIELD", kToday - 29).faults.empty());  // the plate differs
  {
    rdd::Workspace ws;
    platform::FakeUi ui;
    platform::FakeClock clock{kToday, {12, 0, 0, 0}};
    TableContext ctx{ws, ui, clock};
    OnSiteHold hold(ctx, site.data);
    auto row = [&](const char* name) {
      OnSiteRow r;
      r.record = record(name);
      r.indent = indent(name[0] - '0', name[0] == '4' ? kToday - 40 : kToday);
      r.ticket = std::string("000000000") + name[0];
      r.plate = "70-" + std::string(4, name[0]);
      r.company = "A1";
      r.product = "P1";
      r.weight = name[0] == '4' ? 1100 : 1200;
      r.date = kToday;
      r.time = "12:00:00";
      return r;
    };
    hold.put(record("1a"), std::nullopt);  // a waiting line loses its row
    OnSiteRow wrongPlate = row("2a");
    wrongPlate.indent = indent(2, kToday - 1);
    wrongPlate.weight = 30000;
    wrongPlate.taken = 'G';
    wrongPlate.plate = "99-9999";
    hold.put(record("2a"), wrongPlate);
    hold.put(record("1b"), row("1b"));  // a complete line
    hold.put(record("3a"), row("3a"));  // a line of a marked ticket
    hold.put(record("4a"), row("4a"));  // an old truck: beyond the days compared, yet waiting
  }
  OnSiteReport r = checkOnSite(site, "REMARK1", kToday - 29);
  ASSERT_EQ(r.faults.size(), 4u) << ::testing::PrintToString(r.faults);
  auto reported = [&](const std::string& record, const std::string& words) {
    for (const std::string& f : r.faults)
      if (f.find(record) != std::string::npos && f.find(words) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(reported(record("1a"), "no row"));
  EXPECT_TRUE(reported(record("2a"), "PLATE \"99-9999\""));
  EXPECT_TRUE(reported(record("1b"), "both weights"));
  EXPECT_TRUE(reported(record("3a"), "ticket is marked"));
  EXPECT_EQ(r.rows, 4u);

  ASSERT_TRUE(rebuildOnSite(site, "REMARK1", kToday - 29));
  EXPECT_TRUE(checkOnSite(site, "REMARK1", kToday - 29).faults.empty());
  EXPECT_EQ(waitingRecords(), (std::vector<std::string>{record("2a"), record("1a")}));
}

TEST_F(OnSiteSite, AHoldKeepsTheMomentOfTheFirstWeighingAndReusesRemovedRows) {
  ASSERT_TRUE(rebuildOnSite(site, "REMARK1", kToday - 29));
  rdd::Workspace ws;
  platform::FakeUi ui;
  platform::FakeClock clock{kToday, {12, 0, 0, 0}};
  TableContext ctx{ws, ui, clock};
  auto rowOf = [&](const std::string& rec) {
    auto rows = readOnSite(site.data);
    for (const OnSiteRow& r : *rows)
      if (r.record == rec) return r;
    return OnSiteRow{};
  };
  OnSiteRow r = rowOf(record("1a"));
  const std::string taken = r.time;
  r.product = "P2";
  r.time = "12:00:00";
  {
    OnSiteHold hold(ctx, site.data);
    hold.put(r.record, r);  // the same first weight: its moment stays
  }
  EXPECT_EQ(rowOf(record("1a")).time, taken);
  EXPECT_EQ(text::trimTrailingBlanks(rowOf(record("1a")).product), "P2");
  r.weight = 1300;
  {
    OnSiteHold hold(ctx, site.data);
    hold.put(r.record, r);  // weighed again: taken now
    hold.put(record("2a"), std::nullopt);
    OnSiteRow other = r;
    other.record = record("9z");
    hold.put(other.record, other);
  }
  EXPECT_EQ(rowOf(record("1a")).time, "12:00:00");
  EXPECT_EQ(waitingRecords().size(), 2u);
  dbf::TableOptions readOnly;
  readOnly.readOnly = true;
  auto t = dbf::Table::open(onSitePath(site.data), readOnly);
  ASSERT_TRUE(t);
  EXPECT_EQ(*(*t)->recordCount(), 2u);  // the removed row's record was taken again
}

}  // namespace
}  // namespace quiln::data
