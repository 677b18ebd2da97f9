// Backup, restore and purge against real tables in a temporary site.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "data/on_site.h"
#include "maintenance/tests/archive_fixture.h"
#include "maintenance/ticket_archive.h"
#include "runtime/os/path.h"
#include "runtime/os/testing/memory_file_system.h"
#include "runtime/testing/support.h"

namespace quiln::maintenance {
namespace {

using platform::FakeUi;
using testing::ArchiveTest;
using testing::Ticket;

QString u(const char* s) { return QString::fromUtf8(s); }

// Runs the real backup, restore and purge on tables on disk and compares records, messages and
// sounds.
class TicketArchiveTest : public ArchiveTest {
 protected:
  // pairFile("MAY", 1) is the file MAY1.DBF in the backup folder. Number 1 holds the tickets, 2
  // their lines.
  std::string pairFile(const std::string& name, int n) { return site.backup + name + std::to_string(n) + ".DBF"; }
};

// The site's Data and WData copied into a file system in memory, whose disk can fill up; the backup
// folder is named as on disk, where its permission is checked, and holds nothing in memory.
class FullDiskBackupTest : public TicketArchiveTest {
 protected:
  // Declared first and so destroyed last, since the workspace below keeps a pointer to it.
  os::MemoryFileSystem memory;
  rdd::Workspace memoryWs{&memory};
  data::TableContext memoryTables{memoryWs, ui, clock};
  // Uses the same site folders as the tests on disk, so a path names the same table in both file
  // systems.
  Housekeeping memoryHk{memoryTables, site};

  // The tables are filled on disk and then copied byte for byte. Tickets added later would reach
  // the disk only, not the copy the backup reads.
  void SetUp() override {
    add({{"0000000001", d(1), "08:00:00", false, 2}, {"0000000002", d(2), "09:00:00", false, 3}});
    for (const char* table : {"Data", "WData"}) {
      const data::TableDef& def = *data::findTable(table);
      for (const std::string& path : {data::tablePath(site, def), data::indexPath(site, def)})
        memory.setContents(path, quiln::testing::readAll(path));
    }
  }

  std::vector<std::string> backupFiles() const {
    std::vector<std::string> found;
    for (const std::string& f : memory.files())
      if (f.rfind(site.backup, 0) == 0) found.push_back(f);
    return found;
  }
};

// Seven characters are the limit because the pair's digit makes the eighth. Dots, slashes and
// blanks inside are refused since the name becomes part of a path.
TEST(BackupName, RefusesWhatWouldMoveOrLengthenThePair) {
  struct Case {
    const char* typed;
    std::optional<std::string> name;
  } cases[] = {
      {"may24", "MAY24"}, {"  ab  ", "AB"}, {"ABCDEFG", "ABCDEFG"}, {"ABCDEFGH", std::nullopt},
      {"A.B", std::nullopt}, {"A/B", std::nullopt}, {"..\\X", std::nullopt}, {"A B", std::nullopt},
      {"", std::nullopt}, {"   ", std::nullopt},
  };
  // Outer blanks go before the length is measured, so "  ab  " gives AB, while "A B" is refused
  // for the blank within.
  for (const Case& c : cases) EXPECT_EQ(backupName(c.typed), c.name) << c.typed;
}

TEST_F(TicketArchiveTest, BackupCopiesTheRangeWithoutMarkedTicketsAndTheirLines) {
  add({{"0000000001", d(1)}, {"0000000002", d(2), "08:00:00", true, 2}, {"0000000003", d(3), "08:00:00", false, 2},
       {"0000000004", d(9)}});
  ASSERT_TRUE(backupTickets(hk, d(1), d(3), "MAY"));
  // Ticket 2 is left out for its mark, ticket 4 because day 9 lies behind the range.
  EXPECT_EQ(rows(pairFile("MAY", 1)), (std::vector<std::string>{"0000000001 1 ADM", "0000000003 1 ADM"}));
  // One line of ticket 1 and two of ticket 3. Each table is filtered by its own marks and dates,
  // so the lines of ticket 2 stay out because they are marked themselves.
  EXPECT_EQ(rows(pairFile("MAY", 2), true).size(), 3u);
  EXPECT_EQ(texts(), (std::vector<QString>{u("การทำสำเนาข้อมูลเรียบร้อย")}));
  // Only the tables are copied. A restore walks the source in record order and needs no index for
  // it.
  EXPECT_FALSE(std::filesystem::exists(site.backup + "MAY1.NTX"));
}

TEST_F(TicketArchiveTest, BackupRanges) {
  add({{"0000000001", d(1)}, {"0000000002", d(2)}, {"0000000003", d(3)}});
  struct Case {
    text::Date from, to;
    size_t tickets;
  } cases[] = {
      {d(10), d(12), 0},                            // empty range: both files, empty, and completion
      {text::kEmptyDate, d(2), 2},                  // blank from: everything up to the until-date
      {d(1), text::kEmptyDate, 0},                  // blank until: nothing
      {d(2), d(2), 1},
  };
  for (const Case& c : cases) {
    ui.clear();
    // Emptied for each case, otherwise the pair of the case before would raise the question about
    // replacing it.
    std::filesystem::remove_all(site.backup);
    std::filesystem::create_directories(site.backup);
    ASSERT_TRUE(backupTickets(hk, c.from, c.to, "R"));
    EXPECT_EQ(rows(pairFile("R", 1)).size(), c.tickets);
    EXPECT_EQ(rows(pairFile("R", 2), true).size(), c.tickets);
    EXPECT_EQ(ui.shown().back().text, u("การทำสำเนาข้อมูลเรียบร้อย"));
  }
}

TEST_F(TicketArchiveTest, StartAfterEndSaysSoAndWritesNothing) {
  add({{"0000000001", d(1)}});
  EXPECT_FALSE(backupTickets(hk, d(3), d(1), "R"));
  EXPECT_FALSE(std::filesystem::exists(pairFile("R", 1)));
  // Purge checks the range with the same helper as backup, before it opens a table, so the ticket
  // must survive.
  EXPECT_FALSE(purgeTickets(hk, d(3), d(1)));
  EXPECT_EQ(tickets().size(), 1u);
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_TRUE(ui.shown()[0].text.contains(u("วันที่เริ่มต้นอยู่หลังวันที่สิ้นสุด")));
}

TEST_F(TicketArchiveTest, ExistingPairIsReplacedOnlyAfterYes) {
  add({{"0000000001", d(1)}});
  ASSERT_TRUE(backupTickets(hk, d(1), d(1), "P"));
  // Has the same date as the first ticket, so a pair written anew would hold two records and give
  // itself away.
  add({{"0000000002", d(1)}});
  ui.clear();
  ui.answerQuestion(false);
  EXPECT_FALSE(backupTickets(hk, d(1), d(1), "P"));
  // After No the earlier pair still has its single record.
  EXPECT_EQ(rows(pairFile("P", 1)).size(), 1u);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, u("เขียนทับแฟ้ม ") + QString::fromStdString(site.backup) + u("P1 ?"));
  EXPECT_EQ(ui.shown()[0].byDefault, platform::DefaultButton::No);
  // Sounded once, just before the question. The first backup found no pair and was silent.
  EXPECT_EQ(sounds, std::vector<int>{8});
  ui.answerQuestion(true);
  EXPECT_TRUE(backupTickets(hk, d(1), d(1), "P"));
  EXPECT_EQ(rows(pairFile("P", 1)).size(), 2u);
}

TEST_F(TicketArchiveTest, UnwritableBackupFolderIsReportedWithoutCompletion) {
  add({{"0000000001", d(1)}});
  // Two ways to fail: a folder that does not exist and, further down, one without write
  // permission.
  std::vector<std::string> folders{root.path() + "/nowhere/"};
  if (::geteuid() != 0) folders.push_back(site.backup);  // root writes anywhere
  for (const std::string& folder : folders) {
    ui.clear();
    ::chmod(site.backup.c_str(), 0555);
    hk.folders.backup = folder;
    // The permission is given back straight after this call and before an ASSERT can leave the
    // test, so the folder does not stay read-only for what follows.
    EXPECT_FALSE(backupTickets(hk, d(1), d(1), "X"));
    ::chmod(site.backup.c_str(), 0755);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].kind, FakeUi::Kind::Warning);
    EXPECT_TRUE(ui.shown()[0].text.contains(u("ไม่ได้ทำสำเนาข้อมูล")));
  }
}

TEST_F(TicketArchiveTest, PurgeThenRestoreBringsTicketsBackAsTheyWere) {
  // Tickets 7 and 8 differ in time, number of lines and staff, so a field lost on the way through
  // the pair would show. Ticket 9 lies outside the range and must stay.
  add({{"0000000007", d(1), "10:00:00", false, 2, 3, "SOM"}, {"0000000008", d(2), "11:00:00", false, 1, 1, "NOI"},
       {"0000000009", d(8)}});
  ASSERT_TRUE(backupTickets(hk, d(1), d(2), "B"));
  ui.clear();
  ASSERT_TRUE(purgeTickets(hk, d(1), d(2)));
  EXPECT_EQ(texts(), (std::vector<QString>{u("การลบข้อมูลการชั่งเรียบร้อย")}));
  EXPECT_EQ(tickets(), (std::vector<std::string>{"0000000009 1 ADM"}));
  // The single line of ticket 9 is left.
  EXPECT_EQ(lineCount(), 1u);

  ui.clear();
  ASSERT_TRUE(restoreTickets(hk, "B"));
  EXPECT_EQ(texts(), (std::vector<QString>{u("การอ่านข้อมูลเสร็จเรียบร้อย")}));
  // Restored records are appended, so they follow ticket 9 although their numbers are lower.
  EXPECT_EQ(tickets(), (std::vector<std::string>{"0000000009 1 ADM", "0000000007 3 SOM", "0000000008 1 NOI"}));
  EXPECT_EQ(lineCount(), 4u);

  // Twice adds nothing.
  ASSERT_TRUE(restoreTickets(hk, "B"));
  // A ticket is looked up by date, time and number, a line by INDENT and RECORD. What is found is
  // not copied again, so the second run adds nothing.
  EXPECT_EQ(tickets().size(), 3u);
  EXPECT_EQ(lineCount(), 4u);
}

// The fixture's lines have a gross weight only: with TwoPass each waits for its second weighing.
TEST_F(TicketArchiveTest, PurgeAndRestoreListTheTrucksOnSiteAgain) {
  add({{"0000000001", d(1), "08:00:00", false, 2}, {"0000000002", d(9)}});
  hk.onSitePlate = "REMARK1";
  // The list is built before the purge, so that the test sees it change. Today less 29 days makes
  // a window of 30 days, today included.
  ASSERT_TRUE(data::rebuildOnSite(site, "REMARK1", clock.today() - 29));
  // Reads the list and, on each call, also has it checked against the tables, so that a stale or
  // missing row is reported as a fault.
  auto listed = [&] {
    std::vector<std::string> t;
    auto rows = data::readOnSite(site.data);
    EXPECT_TRUE(rows) << rows.status().message();
    if (rows)
      for (const data::OnSiteRow& r : *rows) t.push_back(r.ticket);
    EXPECT_EQ(data::checkOnSite(site, "REMARK1", clock.today() - 29).faults, std::vector<std::string>{});
    return t;
  };
  // The list has a row for each waiting line, not for each ticket: two for ticket 1 and one for
  // ticket 2.
  ASSERT_EQ(listed().size(), 3u);
  ASSERT_TRUE(backupTickets(hk, d(1), d(1), "T"));
  ASSERT_TRUE(purgeTickets(hk, d(1), d(1)));
  // Both rows of the purged ticket are gone; otherwise its truck would still be listed as on site.
  EXPECT_EQ(listed(), std::vector<std::string>{"0000000002"});
  ASSERT_TRUE(restoreTickets(hk, "T"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"0000000001", "0000000001", "0000000002"}));
}

TEST_F(TicketArchiveTest, RestoreLeavesAnExistingTicketAsItIsEvenWhenMarked) {
  add({{"0000000001", d(1), "08:00:00", false, 1, 5, "OLD"}});
  ASSERT_TRUE(backupTickets(hk, d(1), d(1), "E"));
  ASSERT_TRUE(purgeTickets(hk, d(1), d(1)));
  // Has the date, time and number of the ticket in the backup, and with them the same key, but
  // other staff.
  add({{"0000000001", d(1), "08:00:00", true, 1, 1, "NEW"}});
  ASSERT_TRUE(restoreTickets(hk, "E"));
  // The lookup finds the marked record too, shown by the asterisk. Were marked records passed
  // over, a second ticket with the same number would be added.
  EXPECT_EQ(tickets(), (std::vector<std::string>{"0000000001* 1 NEW"}));
}

TEST_F(TicketArchiveTest, RestoreWithAMissingFirstFileStillReadsTheSecond) {
  add({{"0000000001", d(1), "08:00:00", false, 2}});
  ASSERT_TRUE(backupTickets(hk, d(1), d(1), "H"));
  ASSERT_TRUE(purgeTickets(hk, d(1), d(1)));
  std::filesystem::remove(pairFile("H", 1));
  ui.clear();
  // False because both halves must have been read, even though the lines were.
  EXPECT_FALSE(restoreTickets(hk, "H"));
  // The message of completion depends on the lines alone, so it follows the one about the missing
  // first file.
  EXPECT_EQ(texts(), (std::vector<QString>{u("ไม่พบแฟ้ม ") + QString::fromStdString(site.backup) + u("H1"),
                                          u("การอ่านข้อมูลเสร็จเรียบร้อย")}));
  EXPECT_EQ(lineCount(), 2u);
}

TEST_F(TicketArchiveTest, RestoreRefusesAForeignFileBeforeCopyingAnything) {
  add({{"0000000001", d(1)}});
  ASSERT_TRUE(backupTickets(hk, d(1), d(1), "F"));
  ASSERT_TRUE(purgeTickets(hk, d(1), d(1)));
  // Same name, other fields: a second file of the pair that is not WData's.
  ASSERT_TRUE(dbf::Table::create(pairFile("F", 2), {{"CODE", 'C', 10, 0}}));
  ui.clear();
  EXPECT_FALSE(restoreTickets(hk, "F"));
  // The tickets' file is genuine, yet nothing came from it: both files are compared with their
  // tables before either is copied.
  EXPECT_EQ(tickets().size(), 0u);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_TRUE(ui.shown()[0].text.contains(u("ไม่ใช่แฟ้มสำเนาข้อมูลการชั่ง")));
}

TEST_F(TicketArchiveTest, PurgeRemovesMarkedTicketsAndDeletesNothingWhileEitherTableIsBusy) {
  // Ticket 2 is marked and lies outside the range. It goes all the same, because the pack that
  // leaves out the range drops marked records as well.
  add({{"0000000001", d(1)}, {"0000000002", d(9), "08:00:00", true}, {"0000000003", d(9)}});
  for (const char* busy : {"Data", "WData"}) {
    rdd::OpenOptions shared;
    // A shared open elsewhere is enough, since the purge needs both tables exclusively.
    ASSERT_TRUE(other.area(1).use(data::tablePath(site, *data::findTable(busy)), {}, shared));
    ui.clear();
    EXPECT_FALSE(purgeTickets(hk, d(1), d(1)));
    ASSERT_TRUE(other.closeAll());
    EXPECT_EQ(texts(), (std::vector<QString>{u("แฟ้ม ") + QString::fromUtf8(busy).toUpper() +
                                            u(" ถูกใช้งานอยู่ จึงไม่ได้ลบข้อมูล")}));
    // With WData busy the purge already has Data open, but it packs neither table before it holds
    // both. All three tickets remain, the marked one among them.
    EXPECT_EQ(tickets().size(), 3u);
    EXPECT_EQ(lineCount(), 3u);
    EXPECT_EQ(ws.lowestFree(), 1);  // nothing left open
  }
  ASSERT_TRUE(purgeTickets(hk, d(1), d(1)));
  EXPECT_EQ(tickets(), (std::vector<std::string>{"0000000003 1 ADM"}));
  EXPECT_EQ(lineCount(), 1u);
}

TEST_F(FullDiskBackupTest, ABackupCutShortAnywhereLeavesNoFileOfItsPair) {
  // Room for ever more bytes, until the backup completes: every failure before that is clean.
  uint64_t room = 0;
  // Sixteen more bytes each time, so the cut moves step by step through headers and records of
  // both files.
  for (;; room += 16) {
    ui.clear();
    memory.failAfterBytes(room);
    const bool done = backupTickets(memoryHk, d(1), d(2), "FULL");
    // Lifted before the files are looked at and before the next round sets its own limit.
    memory.clearFaults();
    if (done) break;
    EXPECT_EQ(backupFiles(), std::vector<std::string>{}) << room << " bytes of room";
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown().back().kind, FakeUi::Kind::Warning);
    // Ends the test if the backup never completes; without it the loop would run on for ever.
    ASSERT_LT(room, 100000u);
  }
  // The run that completes keeps both files, as only a failed one removes what it began.
  EXPECT_EQ(backupFiles().size(), 2u);
  EXPECT_GT(room, memory.contents(pairFile("FULL", 1))->size());  // the lines' half was cut short too
}

TEST_F(FullDiskBackupTest, ABackupCutShortKeepsWhatItNeverReachedOfAnEarlierPair) {
  ASSERT_TRUE(backupTickets(memoryHk, d(1), d(1), "OLD"));
  // Kept byte for byte, since a count of records would not show a file rewritten with the same
  // number of lines.
  const std::string lines = *memory.contents(pairFile("OLD", 2));
  ui.clear();
  // The earlier pair makes the backup ask first. Without a yes it would stop there and never reach
  // the full disk.
  ui.answerQuestion(true);
  // The very first byte fails, so the run breaks off in the tickets' file and never begins the one
  // with the lines.
  memory.failAfterBytes(0);
  EXPECT_FALSE(backupTickets(memoryHk, d(1), d(2), "OLD"));
  memory.clearFaults();
  // A file is noted for removal before its copy starts, so the old tickets are gone too. The
  // second was not noted and stays as it was.
  EXPECT_FALSE(memory.contents(pairFile("OLD", 1)));  // replaced by this run, then cut short
  EXPECT_EQ(memory.contents(pairFile("OLD", 2)), lines);
}

}  // namespace
}  // namespace quiln::maintenance
