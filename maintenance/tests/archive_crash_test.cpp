// The site tool's restore, purge and reindex, each killed at seeded random moments and then run
// again to the end, as an administrator would after a crash: the tickets and lines are then exactly
// those a run without the kill leaves (a killed restore run again adds nothing twice, a killed purge
// marks nothing), and the site check finds nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/catalogue.h"
#include "data/site.h"
#include "runtime/dbf/table.h"
#include "runtime/text/date.h"

extern char** environ;

namespace quiln::data {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr uint32_t kTickets = 20'000;  // two lines each
constexpr int kKills = 15;

std::string digits(uint32_t n, size_t width) {
  std::string s = std::to_string(n);
  return std::string(width - std::min(width, s.size()), '0') + s;
}

// Ticket i: dated in 2024 when odd, in 2025 when even.
text::Date dateOf(uint32_t i) { return text::fromYmd(i % 2 ? 2024 : 2025, 1 + int(i % 12), 1 + int(i % 28)); }

// Writes the tickets that keep selects, with their two lines each, to a pair of tables.
void writePair(const std::string& tickets, const std::string& lines, const std::function<bool(uint32_t)>& keep) {
  for (const auto& [path, name] : {std::pair{tickets, "Data"}, std::pair{lines, "WData"}}) {
    const TableDef& def = *findTable(name);
    fs::remove(path);
    ASSERT_TRUE(dbf::Table::create(path, def.fields));
    dbf::TableOptions o;
    o.exclusive = true;
    auto t = dbf::Table::open(path, o);
    ASSERT_TRUE(t) << t.status().message();
    for (uint32_t i = 1; i <= kTickets; ++i) {
      if (!keep(i)) continue;
      const std::string link = "K" + digits(i, 9);
      for (int line = name == std::string("Data") ? 0 : 1; line <= (name == std::string("Data") ? 0 : 2); ++line) {
        ASSERT_TRUE((*t)->append());
        ASSERT_TRUE((*t)->put("DATE", dbf::Value::ofDate(dateOf(i))));
        ASSERT_TRUE((*t)->put("INDENT", dbf::Value::character(link)));
        ASSERT_TRUE((*t)->put("GROSS", dbf::Value::numeric(1000 + i, 10, 3)));
        if (line == 0) {
          ASSERT_TRUE((*t)->put("TICKET", dbf::Value::character(digits(i, 7))));
          ASSERT_TRUE((*t)->put("TIME", dbf::Value::character("08:" + digits(i / 60 % 60, 2) + ":" + digits(i % 60, 2))));
        } else {
          ASSERT_TRUE((*t)->put("RECORD", dbf::Value::character(link + digits(uint32_t(line), 1))));
        }
      }
    }
    ASSERT_TRUE((*t)->close());
  }
}

struct Counts {
  uint32_t tickets = 0, lines = 0, marked = 0, twice = 0;
};

// Records of both tables (marked ones apart) and how many keys occur more than once.
Counts countsOf(const SiteFolders& site) {
  Counts c;
  for (const char* name : {"Data", "WData"}) {
    const TableDef& def = *findTable(name);
    dbf::TableOptions o;
    o.readOnly = true;
    auto t = dbf::Table::open(tablePath(site, def), o);
    EXPECT_TRUE(t) << t.status().message();
    if (!t) return c;
    const int link = (*t)->fieldIndex(name == std::string("Data") ? "INDENT" : "RECORD");
    std::set<std::string> seen;
    auto count = (*t)->recordCount();
    for (uint32_t r = 1; count && r <= *count; ++r) {
      EXPECT_TRUE((*t)->goTo(r));
      if ((*t)->deleted()) {
        ++c.marked;
        continue;
      }
      (name == std::string("Data") ? c.tickets : c.lines)++;
      if (!seen.insert(std::string((*t)->raw(link))).second) ++c.twice;
    }
  }
  return c;
}

std::string faultsOf(const SiteFolders& site) {
  std::string faults;
  for (const char* name : {"Data", "WData"})
    for (const std::string& f : checkTable(site, *findTable(name)).faults) faults += f + "\n";
  return faults;
}

class ArchiveCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quiln_archive_crash_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "pw") << "crash1\n";
    ASSERT_EQ(run({"create-site", (root / "s").string(), "--password-file", (root / "pw").string()}, Micros::max()), 0);
    ini = (root / "s" / "QUILN.INI").string();
    const std::string s = (root / "s").string();
    site = SiteFolders{s + "/table/", s + "/data/", s + "/backup/", s + "/work/"};
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs quiln-admin with args; kills it after delay unless it ended first. Its exit status, or -1
  // when killed.
  static int run(const std::vector<std::string>& args, Micros delay) {
    std::vector<std::string> argv{QUILN_ADMIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, raw[0], &quiet, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -2;
    const auto deadline = delay == Micros::max() ? Clock::time_point::max() : Clock::now() + delay;
    int status = 0;
    while (Clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(Micros(200));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  }

  // The data folder as it stands, kept to put back before each run.
  void keep() {
    fs::remove_all(root / "pristine");
    fs::copy(site.data, root / "pristine");
  }
  void putBack() {
    fs::remove_all(site.data);
    fs::copy(root / "pristine", site.data);
  }

  // Times an undisturbed run, then for each seeded moment: the data folder put back, the command
  // killed at that moment, after checks what the kill left, the command run again to the end, and
  // the result compared with the undisturbed one.
  void killAtMoments(const std::vector<std::string>& args, unsigned seed,
                     const std::function<void(const std::string& when)>& afterKill) {
    putBack();
    const auto start = Clock::now();
    ASSERT_EQ(run(args, Micros::max()), 0);
    const Micros full = std::chrono::duration_cast<Micros>(Clock::now() - start);
    const Counts done = countsOf(site);
    EXPECT_EQ(faultsOf(site), "");
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> moment(0, full.count());
    int killed = 0;
    for (int k = 0; k < kKills; ++k) {
      putBack();
      const Micros delay(moment(random));
      const std::string when = args[0] + " killed after " + std::to_string(delay.count()) + " us of " +
                               std::to_string(full.count());
      killed += run(args, delay) == -1;
      afterKill(when);
      EXPECT_EQ(run(args, Micros::max()), 0) << when;
      const Counts now = countsOf(site);
      EXPECT_EQ(now.tickets, done.tickets) << when;
      EXPECT_EQ(now.lines, done.lines) << when;
      EXPECT_EQ(now.marked, done.marked) << when;
      EXPECT_EQ(now.twice, 0u) << when;
      EXPECT_EQ(faultsOf(site), "") << when;
    }
    // Only a figure: where the kills landed depends on the machine.
    std::printf("%s: %d of %d runs killed (an undisturbed run takes %lld us)\n", args[0].c_str(), killed, kKills,
                static_cast<long long>(full.count()));
  }

  fs::path root;
  std::string ini;
  SiteFolders site;
};

TEST_F(ArchiveCrashTest, AKilledRestoreRunAgainAddsEveryTicketOnce) {
  // The site holds every other ticket; the backup pair holds all of them.
  writePair(site.backup + "ALL1.DBF", site.backup + "ALL2.DBF", [](uint32_t) { return true; });
  writePair(tablePath(site, *findTable("Data")), tablePath(site, *findTable("WData")),
            [](uint32_t i) { return i % 2 == 0; });
  for (const char* name : {"Data", "WData"}) ASSERT_TRUE(reindexTable(site, *findTable(name)));
  keep();
  killAtMoments({"restore", "--name", "ALL", "--settings", ini}, 20261215, [](const std::string&) {});
  const Counts c = countsOf(site);
  EXPECT_EQ(c.tickets, kTickets);
  EXPECT_EQ(c.lines, 2 * kTickets);
}

TEST_F(ArchiveCrashTest, AKilledPurgeMarksNothingAndRunAgainPurgesTheRange) {
  writePair(tablePath(site, *findTable("Data")), tablePath(site, *findTable("WData")), [](uint32_t) { return true; });
  for (const char* name : {"Data", "WData"}) ASSERT_TRUE(reindexTable(site, *findTable(name)));
  keep();
  killAtMoments({"purge", "--from", "01/01/2024", "--to", "31/12/2024", "--yes", "--settings", ini}, 20261216,
                [&](const std::string& when) {
                  // Each table whole or purged, never a range marked in place.
                  const Counts c = countsOf(site);
                  EXPECT_EQ(c.marked, 0u) << when;
                  EXPECT_TRUE(c.tickets == kTickets || c.tickets == kTickets / 2) << when << ": " << c.tickets;
                  EXPECT_TRUE(c.lines == 2 * kTickets || c.lines == kTickets) << when << ": " << c.lines;
                });
  const Counts c = countsOf(site);
  EXPECT_EQ(c.tickets, kTickets / 2);
  EXPECT_EQ(c.lines, kTickets);
}

TEST_F(ArchiveCrashTest, AKilledReindexLeavesIndexesThatOpenAndMatch) {
  writePair(tablePath(site, *findTable("Data")), tablePath(site, *findTable("WData")), [](uint32_t) { return true; });
  for (const char* name : {"Data", "WData"}) ASSERT_TRUE(reindexTable(site, *findTable(name)));
  keep();
  killAtMoments({"reindex", (root / "s").string()}, 20261217,
                [&](const std::string& when) { EXPECT_EQ(faultsOf(site), "") << when; });
}

}  // namespace
}  // namespace quiln::data
