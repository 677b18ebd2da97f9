// Write faults through the in-memory file system: a failed write is reported, stays to be tried
// again, and never turns into records or keys that were not written.
#include <gtest/gtest.h>

#include "runtime/os/testing/memory_file_system.h"
#include "runtime/rdd/workarea.h"

using namespace quiln;
using namespace quiln::rdd;

namespace {

const std::string kTable = "/site/DATA.DBF";

struct Site {
  os::MemoryFileSystem fs;
  Site() {
    dbf::TableOptions o;
    o.fileSystem = &fs;
    EXPECT_TRUE(dbf::Table::create(kTable, {{"TICKET", 'C', 6, 0}, {"NOTE", 'C', 10, 0}}, o).ok());
  }
  Result<std::unique_ptr<dbf::Table>> open(bool exclusive) {
    dbf::TableOptions o;
    o.fileSystem = &fs;
    o.exclusive = exclusive;
    return dbf::Table::open(kTable, o);
  }
  void fill(std::initializer_list<const char*> tickets) {
    auto t = open(true);
    ASSERT_TRUE(t.ok());
    for (const char* ticket : tickets) {
      ASSERT_TRUE((*t)->append().ok());
      ASSERT_TRUE((*t)->put("TICKET", dbf::Value::character(ticket)).ok());
    }
    ASSERT_TRUE((*t)->close().ok());
  }
  std::vector<std::string> tickets() {
    std::vector<std::string> out;
    auto t = open(false);
    EXPECT_TRUE(t.ok());
    if (!t) return out;
    auto check = (*t)->check();
    EXPECT_TRUE(check.ok() && check->faults.empty()) << (check.ok() && !check->faults.empty() ? check->faults[0] : "");
    for (Status s = (*t)->goTop(); s && !(*t)->eof(); s = (*t)->skip()) out.push_back(std::string((*t)->raw(0)));
    return out;
  }
};

TEST(WriteFault, FailedRecordWriteStaysChangedUntilWritten) {
  Site site;
  site.fill({"A00001"});
  {
    auto t = site.open(false);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->lockRecord(1).ok());
    ASSERT_TRUE((*t)->put("TICKET", dbf::Value::character("B00002")).ok());
    site.fs.failWrite(1);
    EXPECT_FALSE((*t)->commit().ok());
    EXPECT_TRUE((*t)->changed());
    site.fs.failWrite(1);
    EXPECT_FALSE((*t)->goTo(1).ok());  // moving would lose it: refused while it cannot be written
    EXPECT_TRUE((*t)->changed());
    EXPECT_TRUE((*t)->commit().ok());  // the fault is gone: the retry writes it
    ASSERT_TRUE((*t)->close().ok());
  }
  EXPECT_EQ(site.tickets(), std::vector<std::string>{"B00002"});
}

TEST(WriteFault, ExclusiveAppendsThatCannotBeWrittenNeverBecomeRecords) {
  // A full disk while the write-behind buffer goes out, then a close that cannot write either: the
  // table keeps its records and gains no blank or half ones.
  Site site;
  site.fill({"A00001", "A00002"});
  {
    auto t = site.open(true);
    ASSERT_TRUE(t.ok());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE((*t)->append().ok());
    site.fs.failAfterBytes(10);
    EXPECT_FALSE((*t)->commit().ok());
    EXPECT_FALSE((*t)->close().ok());
  }
  site.fs.clearFaults();
  EXPECT_EQ(site.tickets(), (std::vector<std::string>{"A00001", "A00002"}));

  // The same fault gone before the close: nothing was lost on the way.
  {
    auto t = site.open(true);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->append().ok());
    ASSERT_TRUE((*t)->put("TICKET", dbf::Value::character("C00003")).ok());
    site.fs.failWrite(1);
    EXPECT_FALSE((*t)->commit().ok());
    EXPECT_TRUE((*t)->close().ok());
  }
  EXPECT_EQ(site.tickets(), (std::vector<std::string>{"A00001", "A00002", "C00003"}));
}

TEST(WriteFault, SharedAppendThatFailsLeavesNoRecord) {
  Site site;
  site.fill({"A00001"});
  auto t = site.open(false);
  ASSERT_TRUE(t.ok());
  site.fs.failWrite(2);  // the blank record goes out, the header does not
  EXPECT_FALSE((*t)->append().ok());
  site.fs.clearFaults();
  EXPECT_EQ(*(*t)->recordCount(), 1u);
  EXPECT_TRUE((*t)->lockedRecords().empty());
}

// A shared work area with an index on TICKET.
struct Area {
  Site site;
  Workspace ws{&site.fs};
  WorkArea& a = ws.current();
  Area() {
    site.fill({"A00001", "A00002"});
    EXPECT_TRUE(a.use(kTable).ok());
    EXPECT_TRUE(a.createIndex("/site/DATA.NTX", "TICKET").ok());
  }
  bool found(const char* key) {
    auto r = a.seek(key);
    return r.ok() && *r;
  }
};

TEST(WriteFault, IndexUpkeepThatFailsIsCompletedByTheNextFlush) {
  Area t;
  ASSERT_TRUE(t.a.append().ok());
  ASSERT_TRUE(t.a.put("TICKET", KeyValue::character("N00003")).ok());
  t.site.fs.failWrite(2);  // the record is written, the index page is not
  EXPECT_FALSE(t.a.commit().ok());
  t.site.fs.clearFaults();
  EXPECT_TRUE(t.a.commit().ok());
  EXPECT_TRUE(t.found("N00003"));

  // A key change: the old key goes, the new one comes, once the fault has passed.
  ASSERT_TRUE(t.a.seek("A00001").ok());
  ASSERT_TRUE(t.a.lockRecord().ok());
  ASSERT_TRUE(t.a.put("TICKET", KeyValue::character("Z00001")).ok());
  t.site.fs.failWrite(2);
  EXPECT_FALSE(t.a.unlockAll().ok());
  t.site.fs.clearFaults();
  EXPECT_TRUE(t.a.unlockAll().ok());
  EXPECT_TRUE(t.found("Z00001"));
  EXPECT_FALSE(t.found("A00001"));
  auto report = t.a.index(0)->verify();
  ASSERT_TRUE(report.ok());
  EXPECT_TRUE(report->faults.empty());
  EXPECT_EQ(report->entries.size(), 3u);
}

TEST(WriteFault, CloseThatCannotWriteKeepsTheAreaOpen) {
  Area t;
  ASSERT_TRUE(t.a.append().ok());
  ASSERT_TRUE(t.a.put("TICKET", KeyValue::character("N00003")).ok());
  t.site.fs.failWrite(1);
  EXPECT_FALSE(t.a.close().ok());
  EXPECT_TRUE(t.a.used());
  EXPECT_TRUE(t.a.close().ok());
  EXPECT_EQ(t.site.tickets(), (std::vector<std::string>{"A00001", "A00002", "N00003"}));
}

TEST(WriteFault, RecordLockedByNumberKeepsItsIndexKey) {
  // Lock and unlock by record number go through the area: the change reaches the index.
  Area t;
  ASSERT_TRUE(t.a.goTo(2).ok());
  ASSERT_TRUE(t.a.lockRecord(2).ok());
  ASSERT_TRUE(t.a.put("TICKET", KeyValue::character("B00002")).ok());
  ASSERT_TRUE(t.a.unlockRecord(2).ok());
  EXPECT_FALSE(t.a.isLocked(2));
  EXPECT_TRUE(t.found("B00002"));
  EXPECT_FALSE(t.found("A00002"));
}

// A rebuild writes a new file beside the index: whichever write of it fails, or a crash after it,
// the old index stays whole and in use, and nothing is left beside it.
TEST(WriteFault, RebuildThatFailsLeavesTheOldIndexWhole) {
  bool allWritten = false;
  for (int failing = 1; !allWritten && failing < 10; ++failing) {
    for (bool crash : {false, true}) {
      Site site;
      site.fill({"A00002", "A00001"});
      Workspace ws{&site.fs};
      WorkArea& a = ws.current();
      ASSERT_TRUE(a.use(kTable, "", {.exclusive = true}).ok());
      ASSERT_TRUE(a.createIndex("/site/DATA.NTX", "TICKET").ok());
      ASSERT_TRUE(a.close().ok());
      for (const std::string& f : site.fs.files()) site.fs.setContents(f, *site.fs.contents(f));
      ASSERT_TRUE(a.use(kTable, "", {.exclusive = true}).ok());
      ASSERT_TRUE(a.openIndex("/site/DATA.NTX").ok());
      site.fs.failWrite(failing);
      if (a.reindex().ok()) {  // fewer writes than failing: every fault has been tried
        ASSERT_GT(failing, 1);
        allWritten = true;
        break;
      }
      if (crash) site.fs.crash();
      site.fs.clearFaults();
      if (!crash) {
        ASSERT_TRUE(a.seek("A00002").ok());
        EXPECT_TRUE(a.found()) << failing;
      }
      (void)a.close();
      EXPECT_EQ(site.fs.files().size(), 2u) << "no file left beside the index " << failing << crash;
      ASSERT_TRUE(a.use(kTable, "").ok());
      ASSERT_TRUE(a.openIndex("/site/DATA.NTX").ok()) << failing << crash;
      ASSERT_TRUE(a.goTop().ok());
      EXPECT_EQ(std::string(a.raw(0)), "A00001") << failing << crash;
      ASSERT_TRUE(a.close().ok());
    }
  }
}

TEST(WriteFault, PackCutShortLeavesTheOldTableOrTheNewNeverAMixture) {
  const std::vector<std::string> before = {"A00001", "A00002", "A00003", "A00004"};
  const std::vector<std::string> after = {"A00002", "A00004"};
  for (int failing = 1; failing <= 4; ++failing) {
    for (bool crash : {false, true}) {
      Site site;
      site.fill({"A00001", "A00002", "A00003", "A00004"});
      {
        auto t = site.open(true);
        ASSERT_TRUE(t.ok());
        for (uint32_t r : {1u, 3u}) {
          ASSERT_TRUE((*t)->goTo(r).ok());
          ASSERT_TRUE((*t)->setDeleted(true).ok());
        }
        ASSERT_TRUE((*t)->commit().ok());
        ASSERT_TRUE((*t)->close().ok());
      }
      {
        // Everything before the pack is on disk; then the failing-th write of the pack fails.
        for (const std::string& f : site.fs.files()) site.fs.setContents(f, *site.fs.contents(f));
        auto t = site.open(true);
        ASSERT_TRUE(t.ok());
        site.fs.failWrite(failing);
        Status packed = (*t)->pack();
        if (crash) site.fs.crash();
        site.fs.clearFaults();
        if (!crash) (void)(*t)->close();
      }
      std::vector<std::string> now = site.tickets();
      if (now.size() == before.size()) {
        EXPECT_EQ(now, before) << failing << crash;
      } else {
        EXPECT_EQ(now, after) << failing << crash;
      }
      EXPECT_EQ(site.fs.files().size(), 1u) << "no file left beside the table";
    }
  }
}

}  // namespace
