// quiln-admin's site commands, run as the program itself: create-site, check after several
// workstation processes appended at once, check and reindex after an interrupted append, upgrade.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "data/catalogue.h"
#include "data/testing/site.h"
#include "runtime/dbf/table.h"
#include "runtime/text/tis620.h"

namespace quiln::data {
namespace {

struct Outcome {
  int status;
  std::string out;
};

Outcome run(const std::string& args) {
  const std::string cmd = std::string(QUILN_ADMIN) + " " + args + " 2>&1 </dev/null";
  Outcome r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class AdminTest : public ::testing::Test {
 protected:
  testing::TempFolder root;
  std::string dir = root.file("site");
  SiteFolders folders{dir + "/table/", dir + "/data/", dir + "/backup/", dir + "/work/"};

  void create() {
    std::ofstream(root.file("pw")) << "secret\n";
    Outcome r = run("create-site --password-file " + root.file("pw") + " " + dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos);  // a chosen password is never shown
  }
};

TEST_F(AdminTest, CreateSiteMakesASoundSiteWithOneHashedUser) {
  create();
  Outcome check = run("check " + dir);
  EXPECT_EQ(check.status, 0) << check.out;
  Outcome users = run("dump " + dir + "/QUILN.INI userlist");
  ASSERT_EQ(users.status, 0) << users.out;
  EXPECT_EQ(std::count(users.out.begin(), users.out.end(), '\n'), 1);
  EXPECT_NE(users.out.find("CODE=ADMIN\t"), std::string::npos);
  EXPECT_NE(users.out.find("PASS_W=\t"), std::string::npos);
  EXPECT_NE(users.out.find("TRUSTEE=\\x02\\x02\\x02\\x02\\x02\\x02\\x02\\x02\\x02\t"), std::string::npos);
  EXPECT_NE(users.out.find("PASSHASH=$argon2id$"), std::string::npos);
  std::ifstream ini(dir + "/QUILN.INI");
  std::string settings((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(settings.find("Table=" + folders.table), std::string::npos);
  EXPECT_NE(settings.find("Work=" + folders.work), std::string::npos);
  EXPECT_NE(settings.find("[Font]"), std::string::npos);  // every key, through the settings layer
  // The program's pictures and sounds come with every site, not only the demo.
  for (const std::string& f : {folders.table + "bitmaps/Process.bmp", folders.table + "bitmaps/prev.bmp",
                               folders.table + "sounds/TSound01.wav", dir + "/BitMaps/MAIN.BMP"})
    EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

TEST_F(AdminTest, CreateSiteRefusesWhatItCannotDoSafely) {
  std::ofstream(root.file("long")) << "toolong7\n";
  EXPECT_NE(run("create-site --password-file " + root.file("long") + " " + dir).status, 0);
  EXPECT_NE(run("create-site " + dir).status, 0);  // no terminal, no password file
  EXPECT_FALSE(std::filesystem::exists(dir + "/table"));
  create();
  EXPECT_NE(run("create-site --password-file " + root.file("pw") + " " + dir).status, 0);  // not empty
}

// Several workstations append tickets and lines at once and rewrite keys under their locks.
TEST_F(AdminTest, CheckPassesAfterConcurrentAppendsFromSeveralProcesses) {
  create();
  constexpr int kWorkers = 4, kEach = 250;
  std::vector<pid_t> pids;
  for (int w = 1; w <= kWorkers; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(APPEND_WORKER, APPEND_WORKER, folders.table.c_str(), folders.data.c_str(), std::to_string(w).c_str(),
              std::to_string(kEach).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  Outcome check = run("check " + dir);
  EXPECT_EQ(check.status, 0) << check.out;
  auto data = dbf::Table::open(tablePath(folders, *findTable("Data")));
  ASSERT_TRUE(data);
  std::set<std::string> tickets, indents;
  for (uint32_t r = 1; r <= *(*data)->recordCount(); ++r) {
    ASSERT_TRUE((*data)->goTo(r));
    tickets.insert((*data)->get((*data)->fieldIndex("TICKET")).text);
    const std::string ticket = (*data)->get((*data)->fieldIndex("TICKET")).text;
    indents.insert((*data)->get((*data)->fieldIndex("INDENT")).text);
  }
  EXPECT_EQ(*(*data)->recordCount(), uint32_t(kWorkers * kEach));
  EXPECT_EQ(tickets.size(), size_t(kWorkers * kEach));  // none lost or doubled
  // Link keys stay unique across workstations that take them in the same hundredth of a second.
  EXPECT_EQ(indents.size(), size_t(kWorkers * kEach));
}

TEST_F(AdminTest, InterruptedAppendIsReportedAndReindexMendsTheIndex) {
  create();
  const std::string table = tablePath(folders, *findTable("Data"));
  {
    auto t = dbf::Table::open(table);
    ASSERT_TRUE((*t)->append());  // in the table, never in the index
    ASSERT_TRUE((*t)->put("TICKET", dbf::Value::character("0000000001")));
    ASSERT_TRUE((*t)->close());
    std::ofstream(table, std::ios::binary | std::ios::app) << " 000000";
  }
  Outcome check = run("check " + dir);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("FAULT " + table + ": partial record"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("record 1 missing from the index"), std::string::npos) << check.out;
  Outcome reindex = run("reindex " + dir + " DATA");
  EXPECT_EQ(reindex.status, 0) << reindex.out;
  check = run("check " + dir);
  EXPECT_EQ(check.out.find("Data.NTX"), std::string::npos) << check.out;
}

TEST_F(AdminTest, UpgradeGivesAnOldUserlistPasshash) {
  create();
  const std::string path = tablePath(folders, *findTable("Userlist"));
  std::filesystem::remove(path);
  ASSERT_TRUE(dbf::Table::create(folders.table + "USERLIST.DBF", {{"CODE", 'C', 6, 0}, {"NAME", 'C', 30, 0},
                                                                  {"PASS_W", 'C', 6, 0}, {"TRUSTEE", 'C', 20, 0}}));
  EXPECT_NE(run("check " + dir).out.find("NOTE"), std::string::npos);
  Outcome up = run("upgrade " + dir);
  EXPECT_EQ(up.status, 0) << up.out;
  Outcome check = run("check " + dir);
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("NOTE"), std::string::npos) << check.out;
}

// A site that turns two-pass weighing on: reindex builds its trucks on site from the lines, on-site
// lists them for scripts, check compares them.
TEST_F(AdminTest, OnSiteListsTheTrucksThatReindexBuiltAndCheckComparesThem) {
  create();
  {
    std::ifstream in(dir + "/QUILN.INI");
    std::string ini((std::istreambuf_iterator<char>(in)), {});
    const size_t at = ini.find("TwoPass=N");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 9, "TwoPass=Y");
    std::ofstream(dir + "/QUILN.INI", std::ios::binary) << ini;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const text::Date today = text::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const std::string indent = linkKeyAt(today, 36000, 0);
  testing::addRecords(folders, "Data",
                      {{{"TICKET", dbf::Value::character("0000000001")}, {"DATE", dbf::Value::ofDate(today)},
                        {"TIME", dbf::Value::character("10:00:00")}, {"COMPANY", dbf::Value::character("A1")},
                        {"REMARK1", dbf::Value::character(text::utf8ToTis620("กข 1234"))},
                        {"INDENT", dbf::Value::character(indent)}}});
  testing::addRecords(folders, "WData",
                      {{{"INDENT", dbf::Value::character(indent)}, {"RECORD", dbf::Value::character(linkKeyAt(today, 36001, 0))},
                        {"DATE", dbf::Value::ofDate(today)}, {"PRODUCT", dbf::Value::character("P1")},
                        {"TARE", dbf::Value::numeric(1200)}, {"GROSS", dbf::Value::numeric(0)}},
                       {{"INDENT", dbf::Value::character(indent)}, {"RECORD", dbf::Value::character(linkKeyAt(today, 36002, 0))},
                        {"DATE", dbf::Value::ofDate(today)}, {"PRODUCT", dbf::Value::character("P2")},
                        {"TARE", dbf::Value::numeric(1200)}, {"GROSS", dbf::Value::numeric(9000)}}});
  Outcome check = run("check " + dir);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("OnSite.DBF: table file missing"), std::string::npos) << check.out;
  Outcome reindex = run("reindex " + dir + " onsite");
  EXPECT_EQ(reindex.status, 0) << reindex.out;
  EXPECT_NE(reindex.out.find("1 trucks on site"), std::string::npos) << reindex.out;
  Outcome list = run("on-site --settings " + dir + "/QUILN.INI");
  EXPECT_EQ(list.status, 0) << list.out;
  EXPECT_EQ(list.out, "0000000001\tกข 1234\tA1\tP1\t1200.000\ttare\t" + text::dtoc(today) + " 10:00:00\n");
  check = run("check " + dir + " --days 1");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("ok    OnSite: 1 trucks on site, 1 waiting lines in the last 1 days"), std::string::npos)
      << check.out;
  EXPECT_EQ(run("check " + dir + " --days 0").status, 2);
}

}  // namespace
}  // namespace quiln::data
