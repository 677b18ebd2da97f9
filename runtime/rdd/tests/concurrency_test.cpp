/*
 * Checks that separate openers of one table and index see each other's locks, records and keys as
 * workstations on a network would. Two tests use a pair of Workspaces inside one process, where
 * the order of steps is fixed; the third starts worker processes that run at the same time and
 * inspects the files once they have all ended. Each test works in its own freshly emptied
 * directory, so none depends on what another left behind.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <map>
#include <set>

#include "runtime/rdd/workarea.h"

using namespace quiln;
using namespace quiln::rdd;

namespace {

// The process id keeps simultaneous runs apart, and the name keeps tests apart: reusing a name
// within a run would delete the earlier test's files.
std::string tempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("quiln_rdd_" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace

TEST(Concurrency, TwoWorkspacesExcludeLikeTwoWorkstations) {
  std::string dir = tempDir("two");
  ASSERT_TRUE(dbf::Table::create(dir + "/T.DBF", {{"CODE", 'C', 4, 0}}).ok());
  Workspace one, two;
  ASSERT_TRUE(one.current().use(dir + "/T.DBF").ok());
  // The path differs in case from the file created, so the expected Sharing error also shows that
  // the name was matched without regard to case.
  EXPECT_EQ(two.current().use(dir + "/t.dbf", "", {.exclusive = true}).code(), ErrorCode::Sharing);
  ASSERT_TRUE(two.current().use(dir + "/T.DBF").ok());
  ASSERT_TRUE(one.current().append().ok());
  ASSERT_TRUE(one.current().commit().ok());
  ASSERT_TRUE(two.current().goTop().ok());
  EXPECT_EQ(two.current().lockRecord().code(), ErrorCode::Locked);  // still locked by the append
  ASSERT_TRUE(one.current().unlockAll().ok());
  EXPECT_TRUE(two.current().lockRecord().ok());
  // The lock has changed hands: while two holds the record, one gets neither that record nor the
  // whole file.
  EXPECT_EQ(one.current().lockRecord().code(), ErrorCode::Locked);
  EXPECT_EQ(one.current().lockFile().code(), ErrorCode::Locked);
  ASSERT_TRUE(two.closeAll().ok());
  ASSERT_TRUE(one.closeAll().ok());
  EXPECT_TRUE(two.current().use(dir + "/T.DBF", "", {.exclusive = true}).ok());
}

TEST(Concurrency, FourProcessesAppendAndRewriteWithoutLosingARecord) {
  std::string dir = tempDir("stress");
  ASSERT_TRUE(dbf::Table::create(dir + "/STRESS.DBF", {{"ID", 'C', 10, 0}, {"GRP", 'C', 4, 0}, {"N", 'N', 6, 0}}).ok());
  {
    // The inner scope ends this workspace before the forks, so the workers do not inherit its open
    // files.
    Workspace ws;
    ASSERT_TRUE(ws.current().use(dir + "/STRESS.DBF").ok());
    ASSERT_TRUE(ws.current().createIndex(dir + "/STRESS.NTX", "grp+id").ok());
  }
  constexpr int kWorkers = 4, kEach = 2000;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWorkers; ++w) {
    pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // If the exec fails the child leaves with 127, which the parent's wait loop reports as a
      // failed worker.
      std::string n = std::to_string(w), c = std::to_string(kEach);
      ::execl(RDD_STRESS_WORKER, RDD_STRESS_WORKER, dir.c_str(), n.c_str(), c.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
  }

  Workspace ws;
  WorkArea& a = ws.current();
  ASSERT_TRUE(a.use(dir + "/STRESS.DBF", "", {.exclusive = true}).ok());
  auto count = a.recordCount();
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, static_cast<uint32_t>(kWorkers * kEach));
  auto check = a.check();
  ASSERT_TRUE(check.ok());
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(check->faults.empty()) << check->faults.front();
  std::map<uint32_t, std::string> keyOfRecord;
  std::set<std::string> ids;
  for (uint32_t r = 1; r <= *count; ++r) {
    ASSERT_TRUE(a.goTo(r).ok());
    std::string id = a.get("ID")->text, grp = a.get("GRP")->text;
    EXPECT_TRUE(ids.insert(id).second) << "doubled " << id;
    // Built by hand in the order of the index expression grp+id, to compare with the stored keys
    // below.
    keyOfRecord[r] = grp + id;
  }
  for (int w = 0; w < kWorkers; ++w)
    for (int i = 1; i <= kEach; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "W%d-%05d", w, i);
      // Field text comes back padded to the field's width: "W0-00001" has 8 characters and needs 2
      // blanks to reach 10.
      std::string padded = std::string(id) + std::string(10 - std::strlen(id), ' ');
      EXPECT_EQ(ids.count(padded), 1u) << "lost " << id;
    }
  ASSERT_TRUE(a.openIndex(dir + "/STRESS.NTX").ok());
  auto report = a.index(0)->verify();
  ASSERT_TRUE(report.ok()) << report.status().message();
  EXPECT_TRUE(report->faults.empty()) << report->faults.front();
  // As many entries as records, no record twice and each key equal to its record's own: together
  // these mean every record is indexed exactly once. An entry with an unknown record number would
  // meet an empty string from the map and fail.
  ASSERT_EQ(report->entries.size(), *count);
  std::set<uint32_t> seen;
  for (size_t i = 0; i < report->entries.size(); ++i) {
    uint32_t r = report->entries.recno(i);
    EXPECT_TRUE(seen.insert(r).second) << "record " << r << " twice in the index";
    EXPECT_EQ(std::string(report->entries.key(i)), keyOfRecord[r]) << "stale key for record " << r;
    if (i > 0) {
      EXPECT_LE(report->entries.key(i - 1), report->entries.key(i));
    }
  }
}

TEST(Concurrency, AnAppendedRecordEntersTheIndexAtCommit) {
  std::string dir = tempDir("deferred");
  ASSERT_TRUE(dbf::Table::create(dir + "/CODES.DBF", {{"CODE", 'C', 6, 0}}).ok());
  Workspace one, two;
  ASSERT_TRUE(one.current().use(dir + "/CODES.DBF").ok());
  ASSERT_TRUE(one.current().createIndex(dir + "/CODES.NTX", "code").ok());
  ASSERT_TRUE(two.current().use(dir + "/codes.dbf").ok());
  ASSERT_TRUE(two.current().openIndex(dir + "/codes.ntx").ok());

  ASSERT_TRUE(one.current().append().ok());
  ASSERT_TRUE(one.current().put("CODE", KeyValue::character("ABC")).ok());
  EXPECT_EQ(*two.current().recordCount(), 1u);  // in the table at once
  EXPECT_FALSE(*two.current().seek("ABC"));      // in no index yet
  ASSERT_TRUE(one.current().commit().ok());
  EXPECT_TRUE(*two.current().seek("ABC"));
  EXPECT_EQ(two.current().recno(), 1u);

  // A key changed elsewhere under the record we stand on: skipping still reaches the next key.
  ASSERT_TRUE(one.current().unlockAll().ok());
  // No commit here: two's seek for "B" below relies on unlockAll having put the pending key into
  // the index.
  for (const char* c : {"B", "C"}) {
    ASSERT_TRUE(one.current().append().ok());
    ASSERT_TRUE(one.current().put("CODE", KeyValue::character(c)).ok());
    ASSERT_TRUE(one.current().unlockAll().ok());
  }
  ASSERT_TRUE(*two.current().seek("B"));
  ASSERT_TRUE(one.current().goTo(2).ok());
  ASSERT_TRUE(one.current().lockRecord().ok());
  ASSERT_TRUE(one.current().put("CODE", KeyValue::character("BB")).ok());
  ASSERT_TRUE(one.current().unlockAll().ok());
  // two still stands on record 2, read under "B", while the index now holds ABC, BB, C. Stepping
  // merely to the first key after "B" would land on "BB", the same record again; the skip has to
  // reach record 3.
  ASSERT_TRUE(two.current().skip().ok());
  EXPECT_EQ(two.current().get("CODE")->text, "C     ");
}
