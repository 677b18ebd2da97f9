// Finishing a pack that was killed after its journal was in place: the next open of the table does
// the renames left undone, whatever part of them was done already, and refuses a journal it cannot
// read rather than guess.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "runtime/dbf/pack_journal.h"
#include "runtime/dbf/table.h"
#include "runtime/os/testing/memory_file_system.h"

using namespace quiln;
using namespace quiln::dbf;

namespace {

const std::string kTable = "/site/T.DBF";
const std::string kJournal = "/site/T.DBF.pkj";

// A table of n records at path.
void makeTable(os::MemoryFileSystem& fs, const std::string& path, int n) {
  TableOptions o{.exclusive = true, .fileSystem = &fs};
  ASSERT_TRUE(Table::create(path, {{"NAME", 'C', 8, 0}}, o).ok());
  auto t = Table::open(path, o);
  ASSERT_TRUE(t.ok()) << t.status().message();
  for (int i = 0; i < n; ++i) ASSERT_TRUE((*t)->append().ok());
  ASSERT_TRUE((*t)->close().ok());
}

Result<uint32_t> openAndCount(os::MemoryFileSystem& fs) {
  auto t = Table::open(kTable, {.readOnly = true, .fileSystem = &fs});
  if (!t) return t.status();
  return (*t)->recordCount();
}

std::map<std::string, std::string> filesOf(const os::MemoryFileSystem& fs, bool withTables = false) {
  std::map<std::string, std::string> out;
  for (const std::string& f : fs.files())
    if (withTables || (f != kTable && f != packTempPath(kTable))) out[f] = *fs.contents(f);
  return out;
}

struct Case {
  const char* what;
  std::map<std::string, std::string> indexFiles;  // besides the old table (3 records) and its temporary (1)
  bool tableTempLeft;                             // false: the packed table took its name already
  std::string journal;
  std::map<std::string, std::string> indexFilesAfter;
};

TEST(PackJournal, TheNextOpenFinishesTheRenamesLeftUndone) {
  const std::string listing = "QUILN PACK 1\nA.NTX\nB.NTX\nT.DBF\nEND\n";
  const Case cases[] = {
      {"one index moved, one not, the table not",
       {{"/site/A.NTX", "old A"}, {"/site/B.NTX", "new B"}, {"/site/A.NTX.pk~", "new A"}},
       true,
       listing,
       {{"/site/A.NTX", "new A"}, {"/site/B.NTX", "new B"}}},
      {"every index moved, the table not",
       {{"/site/A.NTX", "new A"}, {"/site/B.NTX", "new B"}},
       true,
       listing,
       {{"/site/A.NTX", "new A"}, {"/site/B.NTX", "new B"}}},
      {"everything moved, only the journal left",
       {{"/site/A.NTX", "new A"}, {"/site/B.NTX", "new B"}},
       false,
       listing,
       {{"/site/A.NTX", "new A"}, {"/site/B.NTX", "new B"}}},
      {"a journal emptied by the opener before",
       {{"/site/A.NTX", "new A"}},
       false,
       "",
       {{"/site/A.NTX", "new A"}, {kJournal, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::MemoryFileSystem fs;
    if (c.tableTempLeft) {
      makeTable(fs, kTable, 3);
      makeTable(fs, packTempPath(kTable), 1);
    } else {
      makeTable(fs, kTable, 1);
    }
    for (const auto& [path, bytes] : c.indexFiles) fs.setContents(path, bytes);
    fs.setContents(kJournal, c.journal);
    auto count = openAndCount(fs);
    ASSERT_TRUE(count.ok()) << count.status().message();
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(filesOf(fs), c.indexFilesAfter);
    EXPECT_FALSE(fs.exists(packTempPath(kTable)));
    // A second open finds nothing more to do.
    count = openAndCount(fs);
    ASSERT_TRUE(count.ok()) << count.status().message();
    EXPECT_EQ(*count, 1u);
  }
}

TEST(PackJournal, AJournalThatIsNoneIsRefusedAndNothingMoved) {
  for (const std::string journal : {"QUILN PACK 1\nA.NTX\nT.DBF\n", "QUILN PACK 1\n/etc/A.NTX\nT.DBF\nEND\n",
                                    "QUILN PACK 2\nA.NTX\nT.DBF\nEND\n", "QUILN PACK 1\nA.NTX\nT.DBF\nEND"}) {
    SCOPED_TRACE(journal);
    os::MemoryFileSystem fs;
    makeTable(fs, kTable, 3);
    makeTable(fs, packTempPath(kTable), 1);
    fs.setContents("/site/A.NTX.pk~", "new A");
    fs.setContents(kJournal, journal);
    const auto before = filesOf(fs, true);
    auto count = openAndCount(fs);
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.status().code(), ErrorCode::Corrupt);
    EXPECT_NE(count.status().message().find(kJournal), std::string::npos) << count.status().message();
    EXPECT_EQ(filesOf(fs, true), before);
  }
}

TEST(PackJournal, AnOpenerWaitsWhileAnotherFinishesTheJournal) {
  os::MemoryFileSystem fs;
  makeTable(fs, kTable, 3);
  makeTable(fs, packTempPath(kTable), 1);
  fs.setContents("/site/A.NTX", "old A");
  fs.setContents("/site/A.NTX.pk~", "new A");
  fs.setContents(kJournal, "QUILN PACK 1\nA.NTX\nT.DBF\nEND\n");
  // Another process holds the journal while it renames; the opener must not open the table before.
  auto held = fs.open(kJournal, {.write = true, .share = os::ShareMode::Exclusive});
  ASSERT_TRUE(held.ok());
  Result<uint32_t> count = Status(ErrorCode::Invalid, "not run");
  std::thread opener([&] { count = openAndCount(fs); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs.rename("/site/A.NTX.pk~", "/site/A.NTX").ok());
  ASSERT_TRUE(fs.rename(packTempPath(kTable), kTable).ok());
  ASSERT_TRUE((*held)->truncate(0).ok());
  ASSERT_TRUE(fs.remove(kJournal).ok());
  held->reset();
  opener.join();
  ASSERT_TRUE(count.ok()) << count.status().message();
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(filesOf(fs), (std::map<std::string, std::string>{{"/site/A.NTX", "new A"}}));
}

}  // namespace
