// The pack of a work area with open indexes: the packed table and indexes built from its records
// replace the old files together, and a fault anywhere before that leaves every old file as it was
// and is reported.
#include <gtest/gtest.h>

#include <map>

#include "runtime/dbf/pack_journal.h"
#include "runtime/os/testing/memory_file_system.h"
#include "runtime/rdd/workarea.h"

using namespace quiln;
using namespace quiln::rdd;

namespace {

const std::string kTable = "/site/DATA.DBF";
const std::string kByTicket = "/site/TICKET.NTX";
const std::string kByNote = "/site/NOTE.NTX";

struct Site {
  os::MemoryFileSystem fs;
  Workspace ws{&fs};

  // Six records, the second and fourth deleted, and an index on each field.
  Site() {
    dbf::TableOptions o;
    o.fileSystem = &fs;
    EXPECT_TRUE(dbf::Table::create(kTable, {{"TICKET", 'C', 6, 0}, {"NOTE", 'C', 10, 0}}, o).ok());
    WorkArea& a = ws.area(1);
    EXPECT_TRUE(a.use(kTable, {}, {.exclusive = true}).ok());
    const char* notes[] = {"fig", "apple", "date", "cherry", "banana", "elder"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_TRUE(a.append().ok());
      EXPECT_TRUE(a.put("TICKET", KeyValue::character("T0000" + std::to_string(i + 1))).ok());
      EXPECT_TRUE(a.put("NOTE", KeyValue::character(notes[i])).ok());
      if (i == 1 || i == 3) {
        EXPECT_TRUE(a.setDeleted(true).ok());
      }
    }
    EXPECT_TRUE(a.createIndex(kByTicket, "TICKET").ok());
    EXPECT_TRUE(a.createIndex(kByNote, "NOTE").ok());
    EXPECT_TRUE(a.close().ok());
  }

  // Each file by name with a digest of its bytes (what a failure message can show).
  std::map<std::string, size_t> files() const {
    std::map<std::string, size_t> out;
    for (const std::string& f : fs.files()) out[f] = std::hash<std::string>{}(*fs.contents(f));
    return out;
  }

  Status openAll(WorkArea& a) {
    if (Status s = a.use(kTable, {}, {.exclusive = true}); !s) return s;
    if (Status s = a.openIndex(kByTicket); !s) return s;
    return a.openIndex(kByNote);
  }

  // The tickets in the order of index number order (0: natural), each index checked sound.
  std::vector<std::string> walk(WorkArea& a, int order) {
    std::vector<std::string> out;
    EXPECT_TRUE(a.setOrder(order).ok());
    for (Status s = a.goTop(); s && !a.eof(); s = a.skip()) out.emplace_back(a.raw(0));
    if (order > 0) {
      auto report = a.index(static_cast<size_t>(order - 1))->verify();
      EXPECT_TRUE(report.ok() && report->faults.empty());
    }
    return out;
  }
};

TEST(Pack, ReplacesTheTableAndEveryOpenIndexTogether) {
  Site site;
  WorkArea& a = site.ws.area(1);
  ASSERT_TRUE(site.openAll(a).ok());
  ASSERT_TRUE(a.pack().ok());
  using Tickets = std::vector<std::string>;
  EXPECT_EQ(site.walk(a, 0), (Tickets{"T00001", "T00003", "T00005", "T00006"}));
  EXPECT_EQ(site.walk(a, 1), (Tickets{"T00001", "T00003", "T00005", "T00006"}));
  EXPECT_EQ(site.walk(a, 2), (Tickets{"T00005", "T00003", "T00006", "T00001"}));  // banana date elder fig
  // The indexes stay in use after the pack: a new record reaches both.
  ASSERT_TRUE(a.append().ok());
  ASSERT_TRUE(a.put("TICKET", KeyValue::character("T00007")).ok());
  ASSERT_TRUE(a.put("NOTE", KeyValue::character("aaa")).ok());
  ASSERT_TRUE(a.close().ok());
  ASSERT_TRUE(site.openAll(a).ok());
  EXPECT_EQ(site.walk(a, 2).front(), "T00007");
  EXPECT_EQ(site.walk(a, 1).back(), "T00007");
  ASSERT_TRUE(a.close().ok());
  // Nothing left beside the files.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : site.files()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{kTable, kByNote, kByTicket}));
}

TEST(Pack, AFaultBeforeTheReplacementLeavesEveryOldFileAndIsReported) {
  // Each write of the pack in turn fails (the first ones those of the index builds), then each sync.
  int failures = 0;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 500) << "the pack never succeeded";
    Site site;
    const auto before = site.files();
    WorkArea& a = site.ws.area(1);
    ASSERT_TRUE(site.openAll(a).ok());
    site.fs.failWrite(nth);
    const Status s = a.pack();
    site.fs.clearFaults();
    if (s.ok()) break;
    SCOPED_TRACE("write " + std::to_string(nth) + " failed: " + s.message());
    ++failures;
    EXPECT_EQ(site.files(), before);
    (void)a.close();
    EXPECT_EQ(site.files(), before);
  }
  EXPECT_GT(failures, 2);

  Site site;
  const auto before = site.files();
  WorkArea& a = site.ws.area(1);
  ASSERT_TRUE(site.openAll(a).ok());
  site.fs.failSync(true);
  EXPECT_FALSE(a.pack().ok());
  site.fs.clearFaults();
  EXPECT_EQ(site.files(), before);
}

TEST(Pack, ASharedOpenIsRefusedWithoutWritingAnything) {
  Site site;
  const auto before = site.files();
  WorkArea& a = site.ws.area(1);
  ASSERT_TRUE(a.use(kTable).ok());
  ASSERT_TRUE(a.openIndex(kByTicket).ok());
  const int writes = site.fs.writes();
  EXPECT_EQ(a.pack().code(), ErrorCode::Invalid);
  EXPECT_EQ(site.fs.writes(), writes);
  EXPECT_EQ(site.files(), before);
  ASSERT_TRUE(a.close().ok());
}

TEST(Pack, ANewIndexKeepsTheOldHeadersLockSchemeBit) {
  Site site;
  // Mark the ticket index as one that asks for the second lock scheme.
  std::string bytes = *site.fs.contents(kByTicket);
  bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) | ntx::kSigNtxLock2);
  site.fs.setContents(kByTicket, bytes);
  WorkArea& a = site.ws.area(1);
  ASSERT_TRUE(site.openAll(a).ok());
  ASSERT_TRUE(a.pack().ok());
  EXPECT_TRUE(a.index(0)->usesNtxLock2());
  EXPECT_FALSE(a.index(1)->usesNtxLock2());
  ASSERT_TRUE(a.close().ok());
}

}  // namespace
