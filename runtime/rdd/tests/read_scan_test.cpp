#include "runtime/rdd/read_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "runtime/rdd/workarea.h"
#include "runtime/testing/support.h"

using namespace quiln;
using namespace quiln::rdd;

namespace {

// The local file system, counting index byte locks and reads.
class CountingFile final : public os::File {
 public:
  CountingFile(std::unique_ptr<os::File> f, std::atomic<int>& locks, std::atomic<int>& reads)
      : f_(std::move(f)), locks_(locks), reads_(reads) {}
  const std::string& path() const override { return f_->path(); }
  Result<size_t> read(uint64_t offset, std::span<char> out) override {
    ++reads_;
    if (watched_) ++*watched_;
    return f_->read(offset, out);
  }
  Status write(uint64_t offset, std::span<const char> data) override { return f_->write(offset, data); }
  Result<uint64_t> size() override {
    if (watched_) ++*watched_;
    return f_->size();
  }
  // Reads and size checks of this file alone.
  void watch(std::atomic<int>* counter) { watched_ = counter; }
  Status truncate(uint64_t size) override { return f_->truncate(size); }
  Status sync() override { return f_->sync(); }
  Status lock(uint64_t offset, uint64_t length, os::LockType type, bool wait) override {
    if (offset == ntx::kIndexLockOffset) ++locks_;
    return f_->lock(offset, length, type, wait);
  }
  Status unlock(uint64_t offset, uint64_t length) override { return f_->unlock(offset, length); }

 private:
  std::unique_ptr<os::File> f_;
  std::atomic<int>& locks_;
  std::atomic<int>& reads_;
  std::atomic<int>* watched_ = nullptr;
};

class CountingFileSystem final : public os::FileSystem {
 public:
  Result<std::unique_ptr<os::File>> open(const std::string& path, const os::OpenOptions& options) override {
    auto f = os::localFileSystem().open(path, options);
    if (!f) return f.status();
    auto counting = std::make_unique<CountingFile>(std::move(*f), locks, reads);
    if (!watched.empty() && path.ends_with(watched)) counting->watch(&watchedCalls);
    return std::unique_ptr<os::File>(std::move(counting));
  }
  bool exists(const std::string& path) override { return os::localFileSystem().exists(path); }
  Status remove(const std::string& path) override { return os::localFileSystem().remove(path); }
  Status rename(const std::string& from, const std::string& to) override {
    return os::localFileSystem().rename(from, to);
  }
  std::atomic<int> locks{0}, reads{0};
  std::string watched;  // a file name whose reads and size checks are counted in watchedCalls
  std::atomic<int> watchedCalls{0};
};

// Tickets of a few days, appended in date order; day DAY, number NO. Companies C0..C4 in a second
// table, related by CO.
struct Site {
  quiln::testing::TempFolder folder;
  std::string tickets = folder.file("TICKETS.DBF"), companies = folder.file("COMP.DBF");

  explicit Site(int count) {
    EXPECT_TRUE(dbf::Table::create(tickets, {{"NO", 'C', 6, 0}, {"DAY", 'C', 8, 0}, {"CO", 'C', 2, 0}}).ok());
    EXPECT_TRUE(dbf::Table::create(companies, {{"CO", 'C', 2, 0}, {"NAME", 'C', 10, 0}}).ok());
    Workspace ws;
    WorkArea& t = ws.area(1);
    EXPECT_TRUE(t.use(tickets, "", {.exclusive = true}).ok());
    for (int i = 0; i < count; ++i) {
      // Mostly in order; every seventh ticket entered a day late, to make jumps in the walk.
      int day = i / 40 + (i % 7 == 3 ? 1 : 0);
      EXPECT_TRUE(t.append().ok());
      EXPECT_TRUE(t.put("NO", KeyValue::character(std::to_string(100000 + i))).ok());
      EXPECT_TRUE(t.put("DAY", KeyValue::character(std::to_string(20250101 + day))).ok());
      EXPECT_TRUE(t.put("CO", KeyValue::character("C" + std::to_string(i % 5))).ok());
    }
    EXPECT_TRUE(t.createIndex(folder.file("TICKETS.NTX"), "DAY+NO").ok());
    WorkArea& c = ws.area(2);
    EXPECT_TRUE(c.use(companies, "", {.exclusive = true}).ok());
    for (int i = 4; i >= 0; --i) {
      EXPECT_TRUE(c.append().ok());
      EXPECT_TRUE(c.put("CO", KeyValue::character("C" + std::to_string(i))).ok());
      EXPECT_TRUE(c.put("NAME", KeyValue::character("Company " + std::to_string(i))).ok());
    }
    EXPECT_TRUE(c.createIndex(folder.file("COMP.NTX"), "CO").ok());
  }

  // Opens both shared in a workspace, the companies related to the tickets.
  void open(Workspace& ws) const {
    WorkArea& t = ws.area(1);
    WorkArea& c = ws.area(2);
    ASSERT_TRUE(t.use(tickets).ok());
    ASSERT_TRUE(t.openIndex(folder.file("TICKETS.NTX")).ok());
    ASSERT_TRUE(c.use(companies).ok());
    ASSERT_TRUE(c.openIndex(folder.file("COMP.NTX")).ok());
    ASSERT_TRUE(t.setRelation(c, "CO").ok());
  }
};

// What a walk saw, move by move.
std::string where(WorkArea& t, WorkArea& c) {
  return std::to_string(t.recno()) + (t.eof() ? " eof" : "") + (t.bof() ? " bof" : "") + (t.found() ? " found" : "") +
         " " + std::string(t.raw(0)) + " " + std::string(c.raw(1));
}

using Walk = std::function<void(WorkArea&, WorkArea&, std::vector<std::string>&)>;

std::vector<std::string> walked(const Site& site, const Walk& walk, bool scanned) {
  Workspace ws;
  site.open(ws);
  std::vector<std::string> seen;
  if (scanned) {
    ReadScan scan(ws.area(1));
    ReadScan children(ws.area(2));
    walk(ws.area(1), ws.area(2), seen);
  } else {
    walk(ws.area(1), ws.area(2), seen);
  }
  return seen;
}

}  // namespace

TEST(ReadScan, WalksAsAnUnscannedWalkDoes) {
  Site site(600);
  const std::vector<std::pair<const char*, Walk>> walks = {
      {"forward to the end",
       [](WorkArea& t, WorkArea& c, std::vector<std::string>& seen) {
         ASSERT_TRUE(t.goTop().ok());
         while (!t.eof()) {
           seen.push_back(where(t, c));
           ASSERT_TRUE(t.skip().ok());
         }
         seen.push_back(where(t, c));
       }},
      {"backward past the start",
       [](WorkArea& t, WorkArea& c, std::vector<std::string>& seen) {
         ASSERT_TRUE(t.goBottom().ok());
         while (!t.bof()) {
           seen.push_back(where(t, c));
           ASSERT_TRUE(t.skip(-1).ok());
         }
         seen.push_back(where(t, c));
       }},
      {"seeks and strides",
       [](WorkArea& t, WorkArea& c, std::vector<std::string>& seen) {
         for (const char* day : {"20250105", "20250101", "2025011", "20250116", "20250199", "202501151"}) {
           for (bool soft : {false, true}) {
             auto r = t.seek(day, soft);
             ASSERT_TRUE(r.ok());
             seen.push_back(where(t, c));
             ASSERT_TRUE(t.skip(7).ok());
             seen.push_back(where(t, c));
             ASSERT_TRUE(t.skip(-3).ok());
             seen.push_back(where(t, c));
           }
           ASSERT_TRUE(t.seek(day, false, true).ok());
           seen.push_back(where(t, c));
         }
         ASSERT_TRUE(t.goTo(17).ok());
         seen.push_back(where(t, c));
         ASSERT_TRUE(t.skip().ok());
         seen.push_back(where(t, c));
       }},
      {"a scope",
       [](WorkArea& t, WorkArea& c, std::vector<std::string>& seen) {
         ASSERT_TRUE(t.setScope("20250107").ok());
         ASSERT_TRUE(t.goTop().ok());
         while (!t.eof()) {
           seen.push_back(where(t, c));
           ASSERT_TRUE(t.skip().ok());
         }
         ASSERT_TRUE(t.goBottom().ok());
         seen.push_back(where(t, c));
       }},
  };
  for (const auto& [name, walk] : walks) {
    SCOPED_TRACE(name);
    auto plain = walked(site, walk, false);
    auto scanned = walked(site, walk, true);
    EXPECT_GT(plain.size(), 5u);
    EXPECT_EQ(plain, scanned);
  }
}

TEST(ReadScan, TakesTheIndexLockOncePerHoldAndReadsRecordsInBlocks) {
  Site site(2000);
  auto walk = [&](bool scanned, int* locks, int* reads) {
    CountingFileSystem fs;
    Workspace ws(&fs);
    WorkArea& t = ws.area(1);
    ASSERT_TRUE(t.use(site.tickets).ok());
    ASSERT_TRUE(t.openIndex(site.folder.file("TICKETS.NTX")).ok());
    std::optional<ReadScan> scan;
    if (scanned) scan.emplace(t);
    fs.locks = 0;
    fs.reads = 0;
    ASSERT_TRUE(t.goTop().ok());
    int n = 0;
    for (; !t.eof(); ++n) ASSERT_TRUE(t.skip().ok());
    EXPECT_EQ(n, 2000);
    *locks = fs.locks;
    *reads = fs.reads;
  };
  int plainLocks = 0, plainReads = 0, scanLocks = 0, scanReads = 0;
  walk(false, &plainLocks, &plainReads);
  walk(true, &scanLocks, &scanReads);
  EXPECT_GE(plainLocks, 2000);
  EXPECT_GE(plainReads, 2000);
  // Retaken at most every 10 ms (a slow machine) or every 4096 operations.
  EXPECT_LT(scanLocks, 200);
  EXPECT_LT(scanReads, 800);
}

TEST(ReadScan, RefusesWritesUntilItsScopeEnds) {
  Site site(50);
  Workspace ws;
  site.open(ws);
  WorkArea& t = ws.area(1);
  ASSERT_TRUE(t.goTop().ok());
  {
    ReadScan outer(t);
    {
      ReadScan inner(t);
      EXPECT_EQ(t.lockRecord().code(), ErrorCode::Invalid);
    }
    // The inner scan's end ends nothing.
    EXPECT_EQ(t.append().code(), ErrorCode::Invalid);
    EXPECT_EQ(t.put("NO", KeyValue::character("X")).code(), ErrorCode::Invalid);
    EXPECT_EQ(t.setDeleted(true).code(), ErrorCode::Invalid);
    EXPECT_EQ(t.lockFile().code(), ErrorCode::Invalid);
    EXPECT_EQ(t.close().code(), ErrorCode::Invalid);
    EXPECT_EQ(t.reindex().code(), ErrorCode::Invalid);
    EXPECT_TRUE(t.used());
    EXPECT_TRUE(t.unlockAll().ok());
    // The related child is not scanned: it may write.
    EXPECT_TRUE(ws.area(2).lockRecord().ok());
  }
  ASSERT_TRUE(t.lockRecord().ok());
  ASSERT_TRUE(t.put("CO", KeyValue::character("C9")).ok());
  EXPECT_TRUE(t.unlockAll().ok());
}

TEST(ReadScan, SeesWhatAnotherWorkstationAppendedOnceTheLockIsTakenAgain) {
  Site site(300);
  Workspace reader, writer;
  site.open(reader);
  site.open(writer);
  WorkArea& t = reader.area(1);
  ReadScan scan(t);
  ASSERT_TRUE(t.goTop().ok());
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(t.skip().ok());
  // Another workstation, in this same thread: its write must not wait on the scan's lock.
  WorkArea& w = writer.area(1);
  for (const char* no : {"900001", "900002"}) {
    ASSERT_TRUE(w.append().ok());
    ASSERT_TRUE(w.put("NO", KeyValue::character(no)).ok());
    ASSERT_TRUE(w.put("DAY", KeyValue::character("20991231")).ok());
    ASSERT_TRUE(w.unlockAll().ok());
  }
  std::string last;
  int n = 100;
  while (!t.eof()) {
    last = std::string(t.raw(0));
    ASSERT_TRUE(t.skip().ok());
    ++n;
  }
  EXPECT_EQ(last, "900002");
  EXPECT_EQ(n, 302);
}

TEST(ReadScan, AWriterOnAnotherWorkstationWaitsNoLongerThanAHold) {
  Site site(3000);
  std::atomic<bool> writerDone{false};
  std::atomic<int> passes{0};
  std::atomic<uint32_t> lastSeen{0};
  std::thread scanner([&] {
    Workspace ws;
    site.open(ws);
    WorkArea& t = ws.area(1);
    ReadScan scan(t);
    ReadScan children(ws.area(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Scans again and again until the writer is done, then once more.
    bool last = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!t.goTop().ok()) return;
      uint32_t n = 0;
      while (!t.eof()) {
        if (!t.skip().ok()) return;
        ++n;
      }
      lastSeen = n;
      ++passes;
      if (last) break;
      last = writerDone;
    }
  });
  Workspace ws;
  site.open(ws);
  WorkArea& w = ws.area(1);
  std::chrono::steady_clock::duration longest{};
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(w.append().ok());
    ASSERT_TRUE(w.put("NO", KeyValue::character(std::to_string(800000 + i))).ok());
    ASSERT_TRUE(w.put("DAY", KeyValue::character("20250110")).ok());
    ASSERT_TRUE(w.unlockAll().ok());
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  }
  writerDone = true;
  scanner.join();
  EXPECT_GE(passes, 2);
  EXPECT_EQ(lastSeen, 3010u);
  // A hold is 10 ms; a scan that kept its lock would keep the writer for the whole 20 s.
  EXPECT_LT(longest, std::chrono::seconds(2));
}

// A relation's code table is read once per hold: every ticket's seek comes back to the same few
// records, and a code that is missing finds the end without asking the file's size again.
TEST(ReadScan, ReadsARelatedCodeTableOncePerHold) {
  Site site(2000);
  for (bool scanned : {false, true}) {
    SCOPED_TRACE(scanned ? "scanned" : "plain");
    CountingFileSystem fs;
    fs.watched = "COMP.DBF";
    Workspace ws(&fs);
    site.open(ws);
    WorkArea& t = ws.area(1);
    WorkArea& c = ws.area(2);
    std::optional<ReadScan> scan, children;
    if (scanned) {
      scan.emplace(t);
      children.emplace(c);
    }
    fs.watchedCalls = 0;
    ASSERT_TRUE(t.goTop().ok());
    int n = 0;
    for (; !t.eof(); ++n) {
      ASSERT_FALSE(c.eof());
      EXPECT_EQ(std::string(c.raw(0)), std::string(t.raw(2)));
      ASSERT_TRUE(t.skip().ok());
    }
    EXPECT_EQ(n, 2000);
    if (scanned) EXPECT_LT(fs.watchedCalls, 400);
    else EXPECT_GE(fs.watchedCalls, 2000);
    // Codes that are not there: the end, a blank record.
    fs.watchedCalls = 0;
    for (int i = 0; i < 500; ++i) {
      auto found = c.seek(i % 2 ? "C7" : "C8");
      ASSERT_TRUE(found.ok());
      EXPECT_FALSE(*found);
      EXPECT_TRUE(c.eof());
      EXPECT_EQ(c.recno(), 6u);
      EXPECT_EQ(std::string(c.raw(1)), std::string(10, ' '));
    }
    if (scanned) EXPECT_LT(fs.watchedCalls, 100);
    else EXPECT_GE(fs.watchedCalls, 500);
  }
}

// What the scan keeps of a code table is kept no longer than a hold: a name another workstation
// rewrote under its record lock alone (the index does not change) shows once the hold has passed.
TEST(ReadScan, ShowsARewrittenCodeRecordAfterAHold) {
  Site site(50);
  Workspace reader, writer;
  site.open(reader);
  site.open(writer);
  WorkArea& c = reader.area(2);
  ReadScan scan(c);
  ASSERT_TRUE(*c.seek("C3"));
  EXPECT_EQ(std::string(c.raw(1)), "Company 3 ");
  WorkArea& w = writer.area(2);
  ASSERT_TRUE(*w.seek("C3"));
  ASSERT_TRUE(w.lockRecord().ok());
  ASSERT_TRUE(w.put("NAME", KeyValue::character("Renamed")).ok());
  ASSERT_TRUE(w.unlockAll().ok());
  std::this_thread::sleep_for(ReadScan::kHoldLimit + std::chrono::milliseconds(5));
  ASSERT_TRUE(*c.seek("C3"));
  EXPECT_EQ(std::string(c.raw(1)), "Renamed   ");
  // An appended code counts once the hold has passed too.
  ASSERT_TRUE(w.append().ok());
  ASSERT_TRUE(w.put("CO", KeyValue::character("C7")).ok());
  ASSERT_TRUE(w.unlockAll().ok());
  std::this_thread::sleep_for(ReadScan::kHoldLimit + std::chrono::milliseconds(5));
  ASSERT_TRUE(*c.seek("C7"));
  EXPECT_FALSE(*c.seek("C8"));
  EXPECT_EQ(c.recno(), 7u);
}
