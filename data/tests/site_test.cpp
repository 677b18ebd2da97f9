// The site tool's operations on real files: create, check, reindex, dump and the Userlist upgrade.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/catalogue.h"
#include "data/site.h"
#include "data/testing/site.h"
#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::data {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

bool mentions(const std::vector<std::string>& lines, const std::string& what) {
  return joined(lines).find(what) != std::string::npos;
}

TEST(Site, CreatedTablesAreEmptySoundAndTheCounterStartsAtOne) {
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  for (const TableDef& def : permanentTables()) {
    TableReport r = checkTable(site, def);
    EXPECT_TRUE(r.faults.empty()) << def.name << ":\n" << joined(r.faults);
    EXPECT_EQ(r.records, def.name == "consec" ? 1u : 0u) << def.name;
  }
  auto consec = dbf::Table::open(tablePath(site, *findTable("consec")));
  ASSERT_TRUE(consec);
  ASSERT_TRUE((*consec)->goTo(1));
  EXPECT_EQ((*consec)->get(0).text, "1         ");
  // Keys as wide as their fields make them.
  const std::pair<const char*, uint16_t> sizes[] = {{"Data", 26}, {"WData", 30}, {"Audit", 16}, {"Userlist", 6}};
  for (auto [name, size] : sizes) {
    auto ix = ntx::Index::open(os::localFileSystem(), indexPath(site, *findTable(name)), os::ShareMode::Shared, true);
    ASSERT_TRUE(ix) << name;
    EXPECT_EQ((*ix)->info().keySize, size) << name;
  }
  EXPECT_FALSE(createPermanentTables(site));  // never over an existing site
}

// A workstation killed in the middle of an append: the record is in the table, not in the index,
// and half of a further record trails the file.
TEST(Site, CheckNamesTheFaultsOfAnInterruptedAppendAndReindexMendsTheIndex) {
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  const TableDef& data = *findTable("Data");
  {
    rdd::Workspace ws;
    rdd::WorkArea& a = ws.area(1);
    ASSERT_TRUE(a.use(tablePath(site, data)));
    ASSERT_TRUE(a.openIndex(indexPath(site, data)));
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(a.append());
      ASSERT_TRUE(a.put("TICKET", dbf::Value::character("000000000" + std::to_string(i))));
      ASSERT_TRUE(a.put("DATE", dbf::Value::ofDate(text::fromYmd(2024, 3, i))));
      ASSERT_TRUE(a.unlockAll());
    }
  }
  {
    auto t = dbf::Table::open(tablePath(site, data));
    ASSERT_TRUE(t);
    ASSERT_TRUE((*t)->append());
    ASSERT_TRUE((*t)->put("TICKET", dbf::Value::character("0000000004")));
    ASSERT_TRUE((*t)->close());
    std::ofstream tail(tablePath(site, data), std::ios::binary | std::ios::app);
    tail << " 00000000";
  }
  TableReport r = checkTable(site, data);
  EXPECT_TRUE(mentions(r.faults, "partial record")) << joined(r.faults);
  EXPECT_TRUE(mentions(r.faults, "record 4 missing from the index")) << joined(r.faults);
  for (const std::string& f : r.faults) EXPECT_NE(f.find("Data."), std::string::npos) << f;

  ASSERT_TRUE(reindexTable(site, data));
  r = checkTable(site, data);
  EXPECT_FALSE(mentions(r.faults, "index")) << joined(r.faults);
  EXPECT_EQ(r.records, 4u);
}

TEST(Site, CheckFindsAnIndexThatDisagreesWithItsRecords) {
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  const TableDef& company = *findTable("Company");
  {
    rdd::Workspace ws;
    rdd::WorkArea& a = ws.area(1);
    ASSERT_TRUE(a.use(tablePath(site, company)));
    ASSERT_TRUE(a.openIndex(indexPath(site, company)));
    for (const char* code : {"B", "A"}) {
      ASSERT_TRUE(a.append());
      ASSERT_TRUE(a.put("CODE", dbf::Value::character(code)));
      ASSERT_TRUE(a.unlockAll());
    }
  }
  {
    // A change written behind the index's back.
    auto t = dbf::Table::open(tablePath(site, company));
    ASSERT_TRUE((*t)->goTo(1));
    ASSERT_TRUE((*t)->lockRecord(1));
    ASSERT_TRUE((*t)->put("CODE", dbf::Value::character("C")));
    ASSERT_TRUE((*t)->close());
  }
  TableReport r = checkTable(site, company);
  EXPECT_TRUE(mentions(r.faults, "record 1 indexed under \"B")) << joined(r.faults);
  ASSERT_TRUE(reindexTable(site, company));
  EXPECT_TRUE(checkTable(site, company).faults.empty());

  std::filesystem::remove(indexPath(site, company));
  EXPECT_TRUE(mentions(checkTable(site, company).faults, "index file missing"));
}

// A Userlist as older installations have it: no PASSHASH.
void writeOldUserlist(const SiteFolders& site) {
  const std::string path = site.table + "USERLIST.DBF";
  std::filesystem::remove(tablePath(site, *findTable("Userlist")));
  std::filesystem::remove(indexPath(site, *findTable("Userlist")));
  ASSERT_TRUE(dbf::Table::create(path, {{"CODE", 'C', 6, 0}, {"NAME", 'C', 25, 0}, {"PASS_W", 'C', 6, 0},
                                        {"TRUSTEE", 'C', 20, 0}}));
  rdd::Workspace ws;
  rdd::WorkArea& a = ws.area(1);
  rdd::OpenOptions x;
  x.exclusive = true;
  ASSERT_TRUE(a.use(path, {}, x));
  ASSERT_TRUE(a.createIndex(site.table + "USERLIST.NTX", "CODE"));
  const char* rows[][2] = {{"SUP", "หัวหน้า"}, {"ADMIN", "ผู้ดูแล"}, {"OLD", "เลิกใช้"}};
  for (auto& row : rows) {
    ASSERT_TRUE(a.append());
    ASSERT_TRUE(a.put("CODE", dbf::Value::character(row[0])));
    ASSERT_TRUE(a.put("NAME", dbf::Value::character(text::utf8ToTis620(row[1]))));
    ASSERT_TRUE(a.put("PASS_W", dbf::Value::character("GN\x1d")));
    ASSERT_TRUE(a.put("TRUSTEE", dbf::Value::character(std::string(9, '\x02'))));
  }
  ASSERT_TRUE(a.setDeleted(true));
  ASSERT_TRUE(a.close());
}

std::vector<std::string> records(const std::string& path, int fields) {
  std::vector<std::string> out;
  auto t = dbf::Table::open(path);
  EXPECT_TRUE(t);
  for (uint32_t r = 1; r <= *(*t)->recordCount(); ++r) {
    EXPECT_TRUE((*t)->goTo(r));
    std::string rec = (*t)->deleted() ? "*" : " ";
    for (int f = 0; f < fields; ++f) rec += std::string((*t)->raw(f)) + "|";
    out.push_back(rec);
  }
  return out;
}

TEST(Site, UpgradeAddsPasshashKeepingEveryRecordAndItsIndex) {
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  writeOldUserlist(site);
  const TableDef& users = *findTable("Userlist");
  EXPECT_TRUE(mentions(checkTable(site, users).notes, "PASSHASH"));
  const auto before = records(tablePath(site, users), 4);

  auto upgraded = upgradeUserlist(site);
  ASSERT_TRUE(upgraded) << upgraded.status().message();
  EXPECT_TRUE(*upgraded);
  EXPECT_EQ(records(tablePath(site, users), 4), before);
  auto t = dbf::Table::open(tablePath(site, users));
  const int hash = (*t)->fieldIndex("PASSHASH");
  ASSERT_GE(hash, 0);
  EXPECT_EQ((*t)->fields()[static_cast<size_t>(hash)].width, 128u);
  ASSERT_TRUE((*t)->close());
  TableReport r = checkTable(site, users);
  EXPECT_TRUE(r.faults.empty()) << joined(r.faults);
  EXPECT_TRUE(r.notes.empty());
  EXPECT_TRUE(std::filesystem::exists(site.table + "USERLIST.BAK"));

  auto again = upgradeUserlist(site);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST(Site, FailedUpgradeLeavesTheOriginal) {
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  writeOldUserlist(site);
  const TableDef& users = *findTable("Userlist");
  const auto before = records(tablePath(site, users), 4);
  std::filesystem::create_directory(site.table + "USERLIST.NEW");  // the copy cannot be written
  EXPECT_FALSE(upgradeUserlist(site));
  EXPECT_EQ(records(tablePath(site, users), 4), before);
  auto t = dbf::Table::open(tablePath(site, users));
  EXPECT_LT((*t)->fieldIndex("PASSHASH"), 0);
}

TEST(Site, DumpShowsUtf8TextDeletionMarksAndControlBytes) {
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  writeOldUserlist(site);
  std::vector<std::string> lines;
  ASSERT_TRUE(dumpTable(site, *findTable("Userlist"), [&](const std::string& l) { lines.push_back(l); }));
  ASSERT_EQ(lines.size(), 3u);
  std::string trustee;
  for (int i = 0; i < 9; ++i) trustee += "\\x02";
  EXPECT_EQ(lines[0], "1\t \tCODE=SUP\tNAME=หัวหน้า\tPASS_W=GN\\x1d\tTRUSTEE=" + trustee);
  EXPECT_EQ(lines[2].substr(0, 4), "3\t*\t");
}

}  // namespace
}  // namespace quiln::data
