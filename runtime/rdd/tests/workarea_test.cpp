#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "runtime/rdd/workarea.h"

using namespace quiln;
using namespace quiln::rdd;

namespace {

std::string tempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("quiln_rdd_" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// A ticket table with the key fields of Data, filled with (date, time, ticket) rows.
struct Tickets {
  std::string dir;
  Workspace ws;
  WorkArea* a = nullptr;

  explicit Tickets(const std::string& name, bool exclusive = false) : dir(tempDir(name)) {
    EXPECT_TRUE(dbf::Table::create(dir + "/Data.dbf", {{"TICKET", 'C', 10, 0},
                                                       {"DATE", 'D', 8, 0},
                                                       {"TIME", 'C', 8, 0},
                                                       {"COMPANY", 'C', 10, 0},
                                                       {"GROSS", 'N', 10, 3}})
                    .ok());
    a = &ws.current();
    EXPECT_TRUE(a->use(dir + "/DATA.DBF", "Head", {.exclusive = exclusive}).ok());
  }
  void add(const char* ticket, int y, int m, int d, const char* time, const char* company = "") {
    ASSERT_TRUE(a->append().ok());
    ASSERT_TRUE(a->put("ticket", KeyValue::character(ticket)).ok());
    ASSERT_TRUE(a->put("date", KeyValue::ofDate(text::fromYmd(y, m, d))).ok());
    ASSERT_TRUE(a->put("time", KeyValue::character(time)).ok());
    ASSERT_TRUE(a->put("company", KeyValue::character(company)).ok());
    ASSERT_TRUE(a->commit().ok());
    ASSERT_TRUE(a->unlockAll().ok());
  }
  std::string ticket() { return a->get("TICKET")->text.substr(0, 3); }
  // Tickets in index order from the top.
  std::vector<std::string> walk() {
    std::vector<std::string> out;
    EXPECT_TRUE(a->goTop().ok());
    while (!a->eof()) {
      out.push_back(ticket());
      EXPECT_TRUE(a->skip().ok());
    }
    return out;
  }
  void expectIndexSound() {
    auto report = a->index(0)->verify();
    ASSERT_TRUE(report.ok());
    EXPECT_TRUE(report->faults.empty()) << report->faults.front();
    auto count = a->recordCount();
    EXPECT_EQ(report->entries.size(), *count);
  }
};

using V = std::vector<std::string>;

}  // namespace

TEST(SimpleKey, CompilesTheCatalogueKeys) {
  Tickets t("keys");
  t.add("0000000001", 2025, 1, 31, "08:00:00");
  auto key = compileSimpleKey(*t.a, "dtos(DATE)+Time+ticket");
  ASSERT_TRUE(key.ok()) << key.status().message();
  auto v = (*key)->evaluate(*t.a);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->text, "2025013108:00:000000000001");
  auto str = compileSimpleKey(*t.a, "STR(gross, 6, 1) + ticket");
  ASSERT_TRUE(str.ok());
  EXPECT_EQ((*str)->evaluate(*t.a)->text, "   0.00000000001");
  auto num = compileSimpleKey(*t.a, "gross");
  EXPECT_EQ((*num)->evaluate(*t.a)->width, 10u);
  t.add("0000000002", 0, 0, 0, "09:00:00");  // a blank date gives eight blanks
  EXPECT_EQ((*key)->evaluate(*t.a)->text, "        09:00:000000000002");

  for (const char* bad : {"nofield", "date+ticket", "upper(ticket)", "dtos(date", "ticket+"}) {
    auto k = compileSimpleKey(*t.a, bad);
    bool failed = !k.ok() || !(*k)->evaluate(*t.a).ok();
    EXPECT_TRUE(failed) << bad;
  }
}

TEST(WorkArea, BuildsSeeksAndSkipsThroughTheIndex) {
  Tickets t("seek");
  t.add("003", 2025, 2, 1, "07:00:00");
  t.add("001", 2025, 1, 31, "08:00:00");
  t.add("002", 2025, 1, 31, "09:00:00");
  t.add("004", 2025, 2, 3, "10:00:00");
  ASSERT_TRUE(t.a->createIndex(t.dir + "/data.ntx", "dtos(date)+time+ticket").ok());
  EXPECT_EQ(t.a->index(0)->info().keySize, 26);
  EXPECT_EQ(t.walk(), (V{"001", "002", "003", "004"}));

  struct Case {
    const char* prefix;
    bool soft, last;
    bool found, eof;
    const char* at;
  } cases[] = {
      {"20250131", false, false, true, false, "001"},  {"20250131", false, true, true, false, "002"},
      {"20250202", false, false, false, true, ""},     {"20250202", true, false, false, false, "004"},
      {"20250204", true, false, false, true, ""},      {"", false, false, true, false, "001"},
  };
  for (const Case& c : cases) {
    auto r = t.a->seek(c.prefix, c.soft, c.last);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.found) << c.prefix;
    EXPECT_EQ(t.a->found(), c.found);
    EXPECT_EQ(t.a->eof(), c.eof) << c.prefix;
    if (!c.eof) {
      EXPECT_EQ(t.ticket(), c.at) << c.prefix;
    }
  }

  ASSERT_TRUE(t.a->goBottom().ok());
  EXPECT_EQ(t.ticket(), "004");
  ASSERT_TRUE(t.a->skip(-2).ok());
  EXPECT_EQ(t.ticket(), "002");
  ASSERT_TRUE(t.a->skip(-5).ok());
  EXPECT_TRUE(t.a->bof());
  EXPECT_EQ(t.ticket(), "001");
  ASSERT_TRUE(t.a->goTop().ok());
  ASSERT_TRUE(t.a->skip(10).ok());
  EXPECT_TRUE(t.a->eof());
  ASSERT_TRUE(t.a->skip(-1).ok());
  EXPECT_EQ(t.ticket(), "004");

  // A scope: only the tickets of one day.
  ASSERT_TRUE(t.a->setScope("20250131").ok());
  EXPECT_EQ(t.walk(), (V{"001", "002"}));
  ASSERT_TRUE(t.a->goBottom().ok());
  EXPECT_EQ(t.ticket(), "002");
  ASSERT_TRUE(t.a->skip(-3).ok());
  EXPECT_TRUE(t.a->bof());
  EXPECT_EQ(t.ticket(), "001");
  ASSERT_TRUE(t.a->setScope("20250301").ok());
  EXPECT_EQ(t.walk(), V{});
}

TEST(WorkArea, EveryChangeReachesEveryOpenIndex) {
  Tickets t("upkeep");
  ASSERT_TRUE(t.a->createIndex(t.dir + "/by_ticket.ntx", "ticket").ok());
  ASSERT_TRUE(t.a->createIndex(t.dir + "/Data.ntx", "dtos(date)+time+ticket").ok());  // the only index now
  ASSERT_TRUE(t.a->openIndex(t.dir + "/BY_TICKET.NTX").ok());
  ASSERT_EQ(t.a->indexCount(), 2u);
  t.add("002", 2025, 1, 2, "08:00:00");
  t.add("001", 2025, 1, 3, "08:00:00");
  t.add("003", 2025, 1, 1, "08:00:00");
  EXPECT_EQ(t.walk(), (V{"003", "002", "001"}));

  // A key-field change under a lock moves the record in both indexes.
  ASSERT_TRUE(t.a->seek("20250101").value());
  ASSERT_TRUE(t.a->lockRecord().ok());
  ASSERT_TRUE(t.a->put("DATE", KeyValue::ofDate(text::fromYmd(2025, 1, 9))).ok());
  ASSERT_TRUE(t.a->put("TICKET", KeyValue::character("000")).ok());
  ASSERT_TRUE(t.a->unlockAll().ok());
  EXPECT_EQ(t.walk(), (V{"002", "001", "000"}));
  t.expectIndexSound();
  ASSERT_TRUE(t.a->setOrder(2).ok());
  EXPECT_EQ(t.walk(), (V{"000", "001", "002"}));
  t.expectIndexSound();

  // Without a lock a shared table refuses the change and no index moves.
  ASSERT_TRUE(t.a->goTop().ok());
  EXPECT_EQ(t.a->put("TICKET", KeyValue::character("999")).code(), ErrorCode::Locked);
  EXPECT_EQ(t.walk(), (V{"000", "001", "002"}));

  // A reopened index compiles its stored key and agrees with a rebuild.
  ASSERT_TRUE(t.a->closeIndexes().ok());
  ASSERT_TRUE(t.a->openIndex(t.dir + "/data.NTX").ok());
  EXPECT_EQ(t.walk(), (V{"002", "001", "000"}));
  EXPECT_EQ(t.a->index(0)->info().expression, "dtos(date)+time+ticket");
}

// What a writer killed between a record and its index leaves: an entry whose key the record no
// longer has. A walk either way passes every entry once and ends.
TEST(WorkArea, AStaleIndexEntryIsWalkedPastOnce) {
  for (int moved : {0, 2, 4}) {  // the first, a middle and the last entry made stale
    Tickets t("stale" + std::to_string(moved));
    t.add("001", 2025, 1, 2, "08:00:00");
    t.add("002", 2025, 1, 3, "08:00:00");
    t.add("003", 2025, 1, 4, "08:00:00");
    t.add("004", 2025, 1, 5, "08:00:00");
    t.add("005", 2025, 1, 6, "08:00:00");
    ASSERT_TRUE(t.a->createIndex(t.dir + "/Data.ntx", "dtos(date)+time+ticket").ok());
    ASSERT_TRUE(t.a->close().ok());
    {
      // The record rewritten without its index, its key now sorting before (or after) every entry.
      Workspace raw;
      ASSERT_TRUE(raw.current().use(t.dir + "/DATA.DBF", "Raw", {.exclusive = true}).ok());
      ASSERT_TRUE(raw.current().goTo(uint32_t(moved + 1)).ok());
      ASSERT_TRUE(raw.current().put("DATE", KeyValue::ofDate(moved == 4 ? text::fromYmd(2024, 1, 1)
                                                                         : text::fromYmd(2026, 1, 1)))
                      .ok());
      ASSERT_TRUE(raw.current().close().ok());
    }
    ASSERT_TRUE(t.a->use(t.dir + "/DATA.DBF", "Head").ok());
    ASSERT_TRUE(t.a->openIndex(t.dir + "/Data.ntx").ok());
    auto bounded = [&](bool forward) {
      V out;
      EXPECT_TRUE((forward ? t.a->goTop() : t.a->goBottom()).ok());
      for (int steps = 0; steps < 20 && !(forward ? t.a->eof() : t.a->bof()); ++steps) {
        out.push_back(t.ticket());
        EXPECT_TRUE(t.a->skip(forward ? 1 : -1).ok());
      }
      return out;
    };
    EXPECT_EQ(bounded(true), (V{"001", "002", "003", "004", "005"})) << moved;
    EXPECT_EQ(bounded(false), (V{"005", "004", "003", "002", "001"})) << moved;
  }
}

TEST(WorkArea, CopiesFollowTheIndexOrderAndScope) {
  Tickets t("order");
  t.add("003", 2025, 2, 1, "07:00:00");
  t.add("001", 2025, 1, 31, "08:00:00");
  t.add("002", 2025, 1, 31, "09:00:00");
  ASSERT_TRUE(t.a->createIndex(t.dir + "/Data.ntx", "dtos(date)+time+ticket").ok());
  ASSERT_TRUE(t.a->setScope("20250131").ok());
  ASSERT_TRUE(t.a->copyTo(t.dir + "/Data1.dbf").ok());
  t.a->clearScope();
  auto n = t.a->writeDelimited(t.dir + "/all.txt", [](dbf::Table& tb) { return tb.get(0).text != "002       "; });
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2u);

  Workspace other;
  ASSERT_TRUE(other.current().use(t.dir + "/DATA1.DBF").ok());
  std::vector<std::string> got;
  ASSERT_TRUE(other.current().goTop().ok());
  while (!other.current().eof()) {
    got.push_back(other.current().get("TICKET")->text.substr(0, 3));
    ASSERT_TRUE(other.current().skip().ok());
  }
  EXPECT_EQ(got, (V{"001", "002"}));
  EXPECT_EQ(t.walk(), (V{"001", "002", "003"}));  // the area still moves normally afterwards
}

TEST(WorkArea, PackAndZapRebuildTheIndexes) {
  Tickets t("pack", /*exclusive=*/true);
  ASSERT_TRUE(t.a->createIndex(t.dir + "/Data.ntx", "ticket").ok());
  for (const char* k : {"005", "004", "003", "002", "001"}) t.add(k, 2025, 1, 1, "08:00:00");
  for (const char* k : {"002", "004"}) {
    ASSERT_TRUE(t.a->seek(k).value());
    ASSERT_TRUE(t.a->setDeleted(true).ok());
  }
  ASSERT_TRUE(t.a->pack().ok());
  EXPECT_EQ(*t.a->recordCount(), 3u);
  EXPECT_EQ(t.walk(), (V{"001", "003", "005"}));
  t.expectIndexSound();
  ASSERT_TRUE(t.a->zap().ok());
  EXPECT_EQ(t.walk(), V{});
  t.expectIndexSound();
  t.add("007", 2025, 1, 1, "08:00:00");
  EXPECT_EQ(t.walk(), V{"007"});
}

TEST(WorkArea, RelationsMakeTheChildFollow) {
  Tickets t("relation");
  t.add("001", 2025, 1, 1, "08:00:00", "C2");
  t.add("002", 2025, 1, 1, "09:00:00", "NONE");
  ASSERT_TRUE(dbf::Table::create(t.dir + "/Company.dbf", {{"CODE", 'C', 10, 0}, {"NAME", 'C', 20, 0}}).ok());
  ASSERT_TRUE(t.ws.select(0).ok());
  EXPECT_EQ(t.ws.currentNumber(), 2);
  WorkArea& company = t.ws.current();
  ASSERT_TRUE(company.use(t.dir + "/company.dbf").ok());
  EXPECT_EQ(company.alias(), "COMPANY");
  ASSERT_TRUE(company.createIndex(t.dir + "/Company.ntx", "code").ok());
  for (const char* c : {"C1", "C2"}) {
    ASSERT_TRUE(company.append().ok());
    ASSERT_TRUE(company.put("CODE", KeyValue::character(c)).ok());
    ASSERT_TRUE(company.put("NAME", KeyValue::character(std::string("Name of ") + c)).ok());
    ASSERT_TRUE(company.unlockAll().ok());
  }
  ASSERT_TRUE(t.ws.select("head").ok());
  ASSERT_TRUE(t.a->setRelation(company, "COMPANY").ok());
  ASSERT_TRUE(t.a->goTop().ok());
  EXPECT_TRUE(company.found());
  EXPECT_EQ(company.get("NAME")->text.substr(0, 10), "Name of C2");
  ASSERT_TRUE(t.a->skip().ok());
  EXPECT_TRUE(company.eof());
  EXPECT_FALSE(company.found());
}

TEST(Workspace, AreasAliasesAndSelection) {
  std::string dir = tempDir("aliases");
  ASSERT_TRUE(dbf::Table::create(dir + "/WData.dbf", {{"INDENT", 'C', 15, 0}}).ok());
  Workspace ws;
  EXPECT_EQ(ws.lowestFree(), 1);
  ASSERT_TRUE(ws.current().use(dir + "/wdata.dbf", "Detail").ok());
  EXPECT_EQ(ws.lowestFree(), 2);
  ASSERT_TRUE(ws.select(3).ok());
  ASSERT_TRUE(ws.current().use(dir + "/WDATA", "NoExt").ok());  // ".dbf" added, case ignored
  ASSERT_TRUE(ws.current().createIndex(dir + "/wdata", "indent").ok());
  EXPECT_TRUE(std::filesystem::exists(dir + "/wdata.ntx"));
  EXPECT_EQ(ws.current().use(dir + "/WDATA.DBF", "DETAIL").code(), ErrorCode::Invalid);  // alias taken
  ASSERT_TRUE(ws.current().use(dir + "/WDATA.DBF").ok());
  EXPECT_EQ(ws.current().alias(), "WDATA");
  EXPECT_EQ(ws.lowestFree(), 2);
  ASSERT_TRUE(ws.select("detail").ok());
  EXPECT_EQ(ws.currentNumber(), 1);
  EXPECT_EQ(ws.select("missing").code(), ErrorCode::NotFound);
  EXPECT_EQ(ws.current().seek("x").status().code(), ErrorCode::Invalid);  // no controlling index
  ASSERT_TRUE(ws.closeAll().ok());
  EXPECT_EQ(ws.find("WDATA"), nullptr);
  EXPECT_EQ(ws.lowestFree(), 1);
}
