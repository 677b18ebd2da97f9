// OPEN, NET_USE, REC_LOCK, FIL_LOCK, ADD_REC and E_SEEK against real files; a second Workspace
// stands for another workstation. Waits run on a fake clock that releases the other workstation's
// hold at a chosen moment, so no test sleeps for the seconds it simulates.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "data/access.h"
#include "data/testing/site.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"
#include "platform/local/local_clock.h"
#include "runtime/expr/error.h"
#include "runtime/os/testing/memory_file_system.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::data {
namespace {

using platform::FakeClock;
using platform::FakeUi;
using platform::TimeOfDay;
using namespace std::chrono_literals;

// A fake clock that runs a callback once the waiting has slept for a given time.
class ReleasingClock : public FakeClock {
 public:
  ReleasingClock(TimeOfDay start, std::chrono::milliseconds after, std::function<void()> release)
      : FakeClock(text::fromYmd(2024, 3, 1), start), after_(after), release_(std::move(release)) {}
  void sleep(std::chrono::milliseconds d) override {
    FakeClock::sleep(d);
    if (release_ && slept() >= after_) {
      release_();
      release_ = nullptr;
    }
  }

 private:
  std::chrono::milliseconds after_;
  std::function<void()> release_;
};

class AccessTest : public ::testing::Test {
 protected:
  testing::TempFolder root;
  SiteFolders site = testing::makeSite(root);
  rdd::Workspace ws;
  rdd::Workspace other;  // another workstation
  FakeUi ui;

  // Appends tickets (date, time, number) to Data through a plain work area.
  void addTickets(std::initializer_list<std::tuple<text::Date, const char*, const char*>> tickets) {
    rdd::WorkArea& a = other.area(9);
    ASSERT_TRUE(a.use(tablePath(site, *findTable("Data"))));
    ASSERT_TRUE(a.openIndex(indexPath(site, *findTable("Data"))));
    for (auto& [date, time, number] : tickets) {
      ASSERT_TRUE(a.append());
      ASSERT_TRUE(a.put("DATE", dbf::Value::ofDate(date)));
      ASSERT_TRUE(a.put("TIME", dbf::Value::character(time)));
      ASSERT_TRUE(a.put("TICKET", dbf::Value::character(number)));
      ASSERT_TRUE(a.unlockAll());
    }
    ASSERT_TRUE(a.close());
  }

  bool openData(TableContext& ctx, bool exclusive = false, const std::string& alias = {}) {
    return OPEN(ctx, site.data, "Data", "dtos(date)+time+ticket", exclusive, "Data", "Data", alias);
  }

  // The other workstation holds Data exclusively.
  void holdExclusive() {
    rdd::OpenOptions x;
    x.exclusive = true;
    ASSERT_TRUE(other.area(1).use(tablePath(site, *findTable("Data")), {}, x));
  }
  void release() { ASSERT_TRUE(other.area(1).close()); }
};

TEST_F(AccessTest, OpenMissingTableShowsMessageAndChangesNothing) {
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(ws.select(3));
  const std::string display = text::utf8ToTis620("ข้อมูลการชั่ง");
  EXPECT_FALSE(OPEN(ctx, site.data, "Nothing", "code", false, display, "Nothing"));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ไม่พบแฟ้ม ข้อมูลการชั่ง"));
  EXPECT_EQ(ui.shown()[0].title, QString::fromUtf8("ส่วนการเปิดแฟ้ม"));
  EXPECT_EQ(ws.currentNumber(), 3);
}

TEST_F(AccessTest, OpenMatchesNamesWithoutCaseAndBuildsAMissingIndex) {
  addTickets({{text::fromYmd(2024, 3, 2), "10:00:00", "0000000002"}, {text::fromYmd(2024, 3, 1), "09:00:00", "0000000001"}});
  std::filesystem::rename(site.data + "Data.DBF", site.data + "DATA.dbf");
  std::filesystem::remove(site.data + "Data.NTX");
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(OPEN(ctx, site.data, "data", "dtos(date)+time+ticket", false, "Data", "data", "Head"));
  EXPECT_TRUE(ui.shown().empty());
  rdd::WorkArea& head = ws.current();
  EXPECT_EQ(head.alias(), "HEAD");
  ASSERT_EQ(head.indexCount(), 1u);
  EXPECT_EQ(head.recno(), 2u);  // the index orders by date: 1 March first
  EXPECT_TRUE(std::filesystem::exists(site.data + "data.NTX"));
  EXPECT_TRUE(head.lockedRecords().empty());
}

TEST_F(AccessTest, OpenUsesTheAreaOfTheSameTableElseTheLowestFree) {
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(OPEN(ctx, site.table, "Company", "code", false, "Company", "Company"));
  ASSERT_TRUE(openData(ctx));
  EXPECT_EQ(ws.currentNumber(), 2);
  ASSERT_TRUE(OPEN(ctx, site.table, "Product", "code", false, "Product", "Product"));
  EXPECT_EQ(ws.currentNumber(), 3);
  ASSERT_TRUE(ws.select(1));
  ASSERT_TRUE(openData(ctx));  // Data is open in area 2: reopened there
  EXPECT_EQ(ws.currentNumber(), 2);
  EXPECT_TRUE(ws.area(1).used());
}

TEST_F(AccessTest, ExclusiveOpenRebuildsTheIndexSharedOpenOfADamagedIndexIsARuntimeError) {
  addTickets({{text::fromYmd(2024, 3, 1), "09:00:00", "0000000001"}});
  {
    std::ofstream garbage(site.data + "Data.NTX", std::ios::binary | std::ios::trunc);
    garbage << "not an index";
  }
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  EXPECT_THROW(openData(ctx), expr::RuntimeError);
  ASSERT_TRUE(openData(ctx, true));
  ASSERT_TRUE(ws.current().close());
  ASSERT_TRUE(openData(ctx));
  auto found = ws.current().seek("20240301");
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found);
}

// NET_USE with a limit while the other workstation holds the table exclusively for a while.
TEST_F(AccessTest, NetUseWaitsForTheOtherWorkstationWithinItsLimit) {
  struct Case {
    std::chrono::milliseconds held;
    double seconds;
    bool opens;
    std::chrono::milliseconds sleptAtLeast, sleptAtMost;
  } cases[] = {
      {3s, 10, true, 3s, 3100ms},     // released after 3 s: open
      {12s, 10, false, 9900ms, 10s},  // held 12 s: gives up after 10 s
      {30s, 0, true, 30s, 30100ms},   // no limit: waits as long as it takes
      {3s, -1, false, 0ms, 0ms},      // a negative limit: the first refusal ends it
  };
  for (const Case& c : cases) {
    holdExclusive();
    ReleasingClock clock({8, 0, 0, 0}, c.held, [&] { release(); });
    TableContext ctx{ws, ui, clock};
    EXPECT_EQ(NET_USE(ctx, site.data + "Data", false, c.seconds), c.opens) << c.held.count();
    EXPECT_GE(clock.slept(), c.sleptAtLeast);
    EXPECT_LE(clock.slept(), c.sleptAtMost);
    EXPECT_EQ(ws.current().used(), c.opens);
    ASSERT_TRUE(ws.current().close());
    if (other.area(1).used()) release();
  }
}

TEST_F(AccessTest, TimedWaitEndsAtMidnightUnlimitedWaitDoesNot) {
  holdExclusive();
  ReleasingClock clock({23, 59, 58, 0}, 60s, [&] { release(); });
  TableContext ctx{ws, ui, clock};
  EXPECT_FALSE(NET_USE(ctx, site.data + "Data", false, 10));
  EXPECT_LE(clock.slept(), 2100ms);  // first failed attempt after midnight
  EXPECT_TRUE(NET_USE(ctx, site.data + "Data", false, 0));
}

TEST_F(AccessTest, OpenReportsTheRefusedOpenAndLeavesTheAreaEmpty) {
  holdExclusive();
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  EXPECT_FALSE(OPEN(ctx, site.data, "Data", "dtos(date)+time+ticket", false, text::utf8ToTis620("บัตรชั่ง"), "Data"));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QString::fromUtf8("ไม่สามารถเปิดแฟ้ม บัตรชั่ง"));
  EXPECT_EQ(ui.shown()[0].title, QString::fromUtf8("ส่วนการเปิดแฟ้ม"));
  EXPECT_FALSE(ws.current().used());
  EXPECT_GE(clock.slept(), 9900ms);
}

TEST_F(AccessTest, ExclusiveOpenWaitsWhileAnotherWorkstationHasTheTableShared) {
  ASSERT_TRUE(other.area(1).use(tablePath(site, *findTable("Data"))));
  // Set before the close, so an open that succeeds the moment the share is released still counts.
  std::atomic<bool> closing = false;
  std::thread t([&] {
    std::this_thread::sleep_for(100ms);
    closing = true;
    ASSERT_TRUE(other.area(1).close());
  });
  platform::LocalClock clock;
  TableContext ctx{ws, ui, clock};
  const bool opened = NET_USE(ctx, site.data + "Data", true, 10);
  const bool closingBeforeTheOpen = closing;
  t.join();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closingBeforeTheOpen);
}

// A file system that refuses every open for permissions (or a read-only disk).
class DeniedFileSystem final : public os::FileSystem {
 public:
  Result<std::unique_ptr<os::File>> open(const std::string& path, const os::OpenOptions&) override {
    ++opens;
    return Status(ErrorCode::Denied, "cannot open " + path + ": Permission denied");
  }
  bool exists(const std::string&) override { return true; }
  Status remove(const std::string&) override { return {}; }
  Status rename(const std::string&, const std::string&) override { return {}; }
  int opens = 0;
};

TEST(NetUse, AccessDeniedIsRaisedNotRetriedAsInUse) {
  DeniedFileSystem fs;
  rdd::Workspace denied(&fs);
  FakeUi ui;
  FakeClock clock;
  TableContext ctx{denied, ui, clock};
  EXPECT_THROW(NET_USE(ctx, "/site/DATA", false, 0), expr::RuntimeError);
  EXPECT_EQ(fs.opens, 1);
  EXPECT_EQ(clock.slept(), 0ms);
}

TEST_F(AccessTest, NetUseRaisesFaultsOtherThanSharing) {
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  try {
    NET_USE(ctx, site.data + "Missing", false, 10);
    FAIL() << "no runtime error";
  } catch (const expr::RuntimeError& e) {
    EXPECT_EQ(e.genCode(), expr::GenCode::Open);
  }
  EXPECT_EQ(clock.slept(), 0ms);
}

TEST_F(AccessTest, RecordAndFileLocksWaitForTheOtherWorkstation) {
  addTickets({{text::fromYmd(2024, 3, 1), "09:00:00", "0000000001"}, {text::fromYmd(2024, 3, 1), "09:10:00", "0000000002"}});
  rdd::WorkArea& theirs = other.area(1);
  ASSERT_TRUE(theirs.use(tablePath(site, *findTable("Data"))));
  ASSERT_TRUE(theirs.goTo(1));
  ASSERT_TRUE(theirs.lockRecord());

  ReleasingClock clock({8, 0, 0, 0}, 2s, [&] { ASSERT_TRUE(theirs.unlockAll()); });
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(openData(ctx));
  ASSERT_TRUE(ws.current().goTo(1));
  EXPECT_FALSE(REC_LOCK(ctx, 1));  // held beyond the second
  EXPECT_TRUE(REC_LOCK(ctx, 0));
  EXPECT_GE(clock.slept(), 2s);
  EXPECT_TRUE(ws.current().isLocked(1));

  ASSERT_TRUE(ws.current().goTo(2));
  ASSERT_TRUE(REC_LOCK(ctx, 0));  // the lock on record 1 goes
  EXPECT_FALSE(ws.current().isLocked(1));
  ASSERT_TRUE(theirs.goTo(1));
  EXPECT_TRUE(theirs.lockRecord());
  EXPECT_FALSE(FIL_LOCK(ctx, 1));
  ASSERT_TRUE(theirs.unlockAll());
  EXPECT_TRUE(FIL_LOCK(ctx, 1));
  EXPECT_TRUE(ws.current().fileLocked());
}

TEST_F(AccessTest, LockAtEndOfFileFailsWithoutWaiting) {
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(openData(ctx));  // empty: at end of file
  EXPECT_FALSE(REC_LOCK(ctx, 0));
  EXPECT_EQ(clock.slept(), 0ms);
}

TEST_F(AccessTest, AddRecWaitsWhileTheTableIsLockedElsewhere) {
  rdd::WorkArea& theirs = other.area(1);
  ASSERT_TRUE(theirs.use(tablePath(site, *findTable("Data"))));
  ASSERT_TRUE(theirs.lockFile());
  ReleasingClock clock({8, 0, 0, 0}, 1500ms, [&] { ASSERT_TRUE(theirs.unlockAll()); });
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(openData(ctx));
  ASSERT_TRUE(ADD_REC(ctx, 0));
  EXPECT_GE(clock.slept(), 1500ms);
  rdd::WorkArea& mine = ws.current();
  EXPECT_EQ(mine.recno(), 1u);
  EXPECT_TRUE(mine.isLocked(1));
  ASSERT_TRUE(mine.put("TICKET", dbf::Value::character("0000000007")));
  ASSERT_TRUE(mine.unlockAll());
  EXPECT_EQ(*mine.recordCount(), 1u);
}

TEST_F(AccessTest, ESeekLandsAfterTheLastKeyWithThePrefix) {
  const text::Date d1 = text::fromYmd(2024, 3, 1), d3 = text::fromYmd(2024, 3, 3);
  addTickets({{d1, "09:00:00", "0000000001"}, {d1, "17:00:00", "0000000002"}, {d3, "08:00:00", "0000000003"}});
  FakeClock clock;
  TableContext ctx{ws, ui, clock};
  ASSERT_TRUE(openData(ctx));
  struct Case {
    const char* prefix;
    uint32_t recno;  // 0: end of file
  } cases[] = {
      {"20240301", 3},          // the first ticket of a later day
      {"20240302", 3},          // a day without tickets
      {"2024030109:00:00", 2},  // a longer prefix
      {"20240303", 0},
      {"", 0},
      {"2023", 1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(E_SEEK(ctx, c.prefix));
    rdd::WorkArea& a = ws.current();
    if (c.recno == 0)
      EXPECT_TRUE(a.eof()) << c.prefix;
    else
      EXPECT_EQ(a.recno(), c.recno) << c.prefix;
  }
}

TEST(LinkKey, DateSecondsAndHundredths) {
  EXPECT_EQ(linkKeyAt(text::fromYmd(2024, 3, 1), 0, 0), "202403010000000");
  EXPECT_EQ(linkKeyAt(text::fromYmd(2024, 12, 31), 86399, 99), "202412318639999");
  EXPECT_EQ(linkKeyAt(text::fromYmd(2024, 3, 1), 3600 * 9 + 5, 7), "202403013240507");
}

TEST_F(AccessTest, LinkKeyStepsPastALineThatCarriesIt) {
  rdd::WorkArea& lines = ws.area(1);
  ASSERT_TRUE(lines.use(tablePath(site, *findTable("WData"))));
  ASSERT_TRUE(lines.openIndex(indexPath(site, *findTable("WData"))));
  FakeClock clock(text::fromYmd(2024, 3, 1), {9, 0, 5, 7});
  const std::string first = makeLinkKey(lines, clock);
  EXPECT_EQ(first, "202403013240507");
  EXPECT_EQ(clock.slept(), 0ms);
  ASSERT_TRUE(lines.append());
  ASSERT_TRUE(lines.put("INDENT", dbf::Value::character(first)));
  ASSERT_TRUE(lines.unlockAll());
  EXPECT_EQ(makeLinkKey(lines, clock), "202403013240508");
  EXPECT_EQ(clock.slept(), 0ms);
}

TEST_F(AccessTest, LinkKeysOfTwoWorkstationsInOneHundredthDiffer) {
  // Neither key has reached a line yet, so the look-up alone would hand out the same key twice.
  rdd::Workspace other;
  rdd::WorkArea* areas[] = {&ws.area(1), &other.area(1)};
  for (rdd::WorkArea* a : areas) {
    ASSERT_TRUE(a->use(tablePath(site, *findTable("WData"))));
    ASSERT_TRUE(a->openIndex(indexPath(site, *findTable("WData"))));
  }
  FakeClock clock1(text::fromYmd(2024, 3, 1), {9, 0, 5, 7});
  FakeClock clock2(text::fromYmd(2024, 3, 1), {9, 0, 5, 7});
  EXPECT_EQ(makeLinkKey(*areas[0], clock1), "202403013240507");
  EXPECT_EQ(makeLinkKey(*areas[1], clock2), "202403013240508");
  EXPECT_EQ(clock2.slept(), 0ms);
}


TEST_F(AccessTest, LinkKeysNeverWaitForAClockThatRanAhead) {
  // One workstation's clock an hour ahead, then the same station's date set forward a day and back:
  // the others take their own moment at once.
  rdd::Workspace third;
  rdd::WorkArea* areas[] = {&ws.area(1), &other.area(1), &third.area(1)};
  for (rdd::WorkArea* a : areas) {
    ASSERT_TRUE(a->use(tablePath(site, *findTable("WData"))));
    ASSERT_TRUE(a->openIndex(indexPath(site, *findTable("WData"))));
  }
  FakeClock ahead(text::fromYmd(2024, 3, 2), {10, 0, 5, 7});
  FakeClock right(text::fromYmd(2024, 3, 1), {9, 0, 5, 7});
  EXPECT_EQ(makeLinkKey(*areas[0], ahead), "202403023600507");
  EXPECT_EQ(makeLinkKey(*areas[1], right), "202403013240507");
  ahead.set(text::fromYmd(2024, 3, 1), {9, 0, 5, 9});
  EXPECT_EQ(makeLinkKey(*areas[0], ahead), "202403013240509");
  EXPECT_EQ(makeLinkKey(*areas[2], right), "202403013240508");  // only the key just taken is skipped
  EXPECT_EQ(ahead.slept() + right.slept(), 0ms);
}

TEST_F(AccessTest, LinkKeysOfABurstStepAheadOfTheClockInOrderThenWaitForIt) {
  // A ticket and its lines saved within one hundredth: each key the next free hundredth, at once.
  rdd::WorkArea* areas[] = {&ws.area(1), &other.area(1)};
  for (rdd::WorkArea* a : areas) {
    ASSERT_TRUE(a->use(tablePath(site, *findTable("WData"))));
    ASSERT_TRUE(a->openIndex(indexPath(site, *findTable("WData"))));
  }
  FakeClock clock(text::fromYmd(2024, 3, 1), {9, 0, 5, 7});
  std::string last;
  for (int i = 0; i <= 20; ++i) {
    const std::string key = makeLinkKey(*areas[0], clock);
    EXPECT_GT(key, last);
    last = key;
  }
  EXPECT_EQ(last, "202403013240527");
  EXPECT_EQ(clock.slept(), 0ms);
  // A fifth of a second ahead: the clock is waited for.
  EXPECT_EQ(makeLinkKey(*areas[0], clock), "202403013240528");
  EXPECT_EQ(clock.slept(), 10ms);
  // Another workstation whose clock reads a hundredth already taken ahead gets the next free one.
  FakeClock later(text::fromYmd(2024, 3, 1), {9, 0, 5, 10});
  EXPECT_EQ(makeLinkKey(*areas[1], later), "202403013240529");
  EXPECT_EQ(later.slept(), 0ms);
}

// A clock whose date turns over between the reading of the time and of the date.
class MidnightClock : public FakeClock {
 public:
  MidnightClock() : FakeClock(text::fromYmd(2024, 3, 1), {23, 59, 59, 99}) {}
  text::Date today() override {
    if (++readings_ == 2) set(text::fromYmd(2024, 3, 2), {0, 0, 0, 0});
    return FakeClock::today();
  }

 private:
  int readings_ = 0;
};

TEST_F(AccessTest, LinkKeyAtMidnightTakesDateAndTimeOfOneMoment) {
  rdd::WorkArea& lines = ws.area(1);
  ASSERT_TRUE(lines.use(tablePath(site, *findTable("WData"))));
  ASSERT_TRUE(lines.openIndex(indexPath(site, *findTable("WData"))));
  MidnightClock clock;
  const std::string key = makeLinkKey(lines, clock);
  EXPECT_TRUE(key == "202403018639999" || key == "202403020000000") << key;
}

TEST(LinkKey, ReservationFileThatCannotBeWrittenLeavesTheLookUpAlone) {
  os::MemoryFileSystem fs;
  dbf::TableOptions to;
  to.fileSystem = &fs;
  const TableDef& def = *findTable("WData");
  ASSERT_TRUE(dbf::Table::create("/site/WDATA.DBF", def.fields, to).ok());
  rdd::Workspace mem(&fs);
  rdd::WorkArea& lines = mem.area(1);
  ASSERT_TRUE(lines.use("/site/WDATA.DBF"));
  ASSERT_TRUE(lines.createIndex("/site/WDATA.NTX", def.key));
  fs.failAfterBytes(0);  // the disk is full
  FakeClock clock(text::fromYmd(2024, 3, 1), {9, 0, 5, 7});
  EXPECT_EQ(makeLinkKey(lines, clock), "202403013240507");
  EXPECT_EQ(makeLinkKey(lines, clock), "202403013240507");  // no line carries it yet
  EXPECT_EQ(clock.slept(), 0ms);
}

TEST_F(AccessTest, LinkKeyWithAStoppedClockStepsOn) {
  rdd::WorkArea& lines = ws.area(1);
  ASSERT_TRUE(lines.use(tablePath(site, *findTable("WData"))));
  ASSERT_TRUE(lines.openIndex(indexPath(site, *findTable("WData"))));
  struct Stopped : FakeClock {
    using FakeClock::FakeClock;
    void sleep(std::chrono::milliseconds) override {}
  } clock(text::fromYmd(2024, 3, 1), {9, 0, 5, 7});
  EXPECT_EQ(makeLinkKey(lines, clock), "202403013240507");
  EXPECT_EQ(makeLinkKey(lines, clock), "202403013240508");
}

}  // namespace
}  // namespace quiln::data
