// A process packing a large table with its index (as the index rebuild, the audit purge and the ticket
// purge do) is killed at seeded random moments. After each kill the table holds exactly the records it
// held before the pack or exactly the live ones, never a mixture, and its file is sound; the index
// check is the site tool's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/catalogue.h"
#include "data/site.h"
#include "data/testing/site.h"
#include "runtime/dbf/table.h"
#include "runtime/rdd/workarea.h"
#include "runtime/xbase/session.h"

namespace quiln::data {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRecords = 50'000;
constexpr int kKills = 15;

std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// Digits of n, zeros in front up to width.
std::string digits(uint32_t n, size_t width) {
  std::string s = std::to_string(n);
  return std::string(width - std::min(width, s.size()), '0') + s;
}

// Record r: every third one marked deleted, each one's bytes its own.
std::string recordBytes(uint32_t r) {
  const std::string n = std::to_string(r);
  return std::string(r % 3 == 0 ? "*" : " ") + "2026" + (r % 2 ? "11" : "12") + digits(1 + r % 28, 2) +
         digits(10 + r % 13, 2) + ":00:00" + digits(r, 10) + padded("CLERK", 6) + padded("record " + n, 40) +
         padded("old " + n, 40) + padded("new " + n, 40);
}

// Every record of the table file as raw bytes, in file order; empty with a message when the file
// does not open or its check finds a fault.
std::vector<std::string> recordsOf(const std::string& path, std::string& fault) {
  dbf::TableOptions options;
  options.readOnly = true;
  auto table = dbf::Table::open(path, options);
  if (!table) {
    fault = table.status().message();
    return {};
  }
  auto check = (*table)->check();
  if (!check) {
    fault = check.status().message();
    return {};
  }
  for (const std::string& f : check->faults) fault += f + "\n";
  auto count = (*table)->recordCount();
  std::vector<std::string> records;
  for (uint32_t r = 1; count && r <= *count; ++r) {
    auto bytes = (*table)->readRecord(r);
    if (!bytes) {
      fault += bytes.status().message();
      break;
    }
    records.push_back(*bytes);
  }
  return records;
}

// The pack as the purges run it: the table and its index opened exclusively, packed, closed.
[[noreturn]] void packInChild(const SiteFolders& folders, const TableDef& def) {
  xbase::Session session;
  rdd::WorkArea& area = session.tables().area(1);
  rdd::OpenOptions exclusive;
  exclusive.exclusive = true;
  bool ok = bool(area.use(tablePath(folders, def), {}, exclusive)) && bool(area.openIndex(indexPath(folders, def))) &&
            bool(area.pack()) && bool(area.close());
  ::_exit(ok ? 0 : 1);
}

class PackCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = testing::makeSite(root);
    def = findTable("Audit");
    ASSERT_NE(def, nullptr);
    table = tablePath(folders, *def);
    index = indexPath(folders, *def);
    {
      dbf::TableOptions options;
      options.exclusive = true;
      auto t = dbf::Table::open(table, options);
      ASSERT_TRUE(t) << t.status().message();
      for (uint32_t r = 1; r <= kRecords; ++r) {
        const std::string bytes = recordBytes(r);
        ASSERT_EQ(bytes.size(), 153u);
        ASSERT_TRUE((*t)->appendRaw(bytes));
      }
      ASSERT_TRUE((*t)->close());
    }
    ASSERT_TRUE(reindexTable(folders, *def));
    std::string fault;
    before = recordsOf(table, fault);
    ASSERT_EQ(fault, "");
    ASSERT_EQ(before.size(), kRecords);
    for (const std::string& r : before)
      if (r[0] != '*') after.push_back(r);
    // The untouched pair, put back before each run.
    pristine = root.path() + "/pristine";
    fs::create_directories(pristine);
    fs::copy_file(table, pristine + "/t", fs::copy_options::overwrite_existing);
    fs::copy_file(index, pristine + "/i", fs::copy_options::overwrite_existing);
  }

  void restore() {
    for (const auto& e : fs::directory_iterator(folders.data)) fs::remove(e.path());
    fs::copy_file(pristine + "/t", table);
    fs::copy_file(pristine + "/i", index);
  }

  // Runs the pack in a child; kills it after delay unless it ended first. Its exit status, or -1 when killed.
  int packKilledAfter(std::chrono::microseconds delay) {
    const pid_t pid = ::fork();
    if (pid == 0) packInChild(folders, *def);
    const auto deadline = Clock::now() + delay;
    int status = 0;
    while (Clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  }

  // How long an undisturbed pack takes here; the table is left packed.
  std::chrono::microseconds timedPack() {
    restore();
    const auto start = Clock::now();
    EXPECT_EQ(packKilledAfter(std::chrono::minutes(5)), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }

  quiln::testing::TempFolder root;
  SiteFolders folders;
  const TableDef* def = nullptr;
  std::string table, index, pristine;
  std::vector<std::string> before, after;
};

TEST_F(PackCrashTest, AKilledPackLeavesTheOldTableOrTheNewOneWhole) {
  const std::chrono::microseconds full = timedPack();
  {
    std::string fault;
    EXPECT_EQ(recordsOf(table, fault), after);
    EXPECT_EQ(fault, "");
  }
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int64_t> moment(0, full.count());
  int old = 0, packed = 0;
  for (int k = 0; k < kKills; ++k) {
    restore();
    const auto delay = std::chrono::microseconds(moment(random));
    const int status = packKilledAfter(delay);
    std::string fault;
    const std::vector<std::string> records = recordsOf(table, fault);
    EXPECT_EQ(fault, "") << "killed after " << delay.count() << " us";
    const bool isOld = records == before, isNew = records == after;
    EXPECT_TRUE(isOld || isNew) << "killed after " << delay.count() << " us: " << records.size() << " records";
    if (status == 0) {
      EXPECT_TRUE(isNew);
    }
    old += isOld;
    packed += isNew;
  }
  // Only a figure: where the kills landed depends on the machine.
  std::printf("%d kills left the old table, %d the packed one (a pack takes %lld us)\n", old, packed,
              static_cast<long long>(full.count()));
}

// The index is replaced together with the table: a kill at any moment leaves the old pair or the
// packed one (finished, when the kill came after the commit, by the check's own open), and the
// site check finds nothing to report.
TEST_F(PackCrashTest, AKilledPackLeavesTheIndexMatchingItsTable) {
  const std::chrono::microseconds full = timedPack();
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int64_t> moment(0, full.count());
  for (int k = 0; k < kKills; ++k) {
    restore();
    const auto delay = std::chrono::microseconds(moment(random));
    packKilledAfter(delay);
    const TableReport report = checkTable(folders, *def);
    std::string faults;
    for (const std::string& f : report.faults) faults += f + "\n";
    EXPECT_EQ(faults, "") << "killed after " << delay.count() << " us of " << full.count();
  }
}

}  // namespace
}  // namespace quiln::data
