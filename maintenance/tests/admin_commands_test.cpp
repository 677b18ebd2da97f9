// quiln-admin backup, restore, purge and audit-export as a scheduled job runs them: exit statuses,
// the line per outcome, and a purge that deletes nothing while a workstation has WData open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data/catalogue.h"
#include "runtime/rdd/workarea.h"

namespace {
namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
};

// The command goes through the shell, so callers quote their own paths inside args. The added 2>&1
// folds error messages into out, which lets a test look for a message without knowing which stream
// carried it.
Outcome admin(const std::string& args) {
  const std::string cmd = std::string("'") + QUILN_ADMIN + "' " + args + " 2>&1";
  Outcome r{0, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  // pclose waits for the command and gives a wait status, not an exit status. Anything but a
  // normal exit becomes -1, which no test here expects, so a crash can't pass for a refusal.
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Counts line ends, so text after the last newline adds nothing.
size_t lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class AdminCommandsTest : public ::testing::Test {
 protected:
  // The process id keeps test programs running side by side out of each other's folders; SetUp
  // still clears the folder first, as ids come round again.
  fs::path root = fs::temp_directory_path() / ("quiln_admin15_" + std::to_string(::getpid()));
  std::string ini;
  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "pw") << "demo12\n";
    ASSERT_EQ(admin("create-site --demo '" + (root / "s").string() + "' --password-file '" + (root / "pw").string() +
                    "'").status,
              0);
    // Starts with a blank so that tests can append it straight to a command's arguments.
    ini = " --settings '" + (root / "s" / "QUILN.INI").string() + "'";
  }
  void TearDown() override { fs::remove_all(root); }
  // Counts whatever lines dump prints, error lines included, so the figure serves for comparing
  // one moment with another rather than as an exact number of tickets.
  size_t tickets() { return lines(admin("dump '" + (root / "s").string() + "' Data").out); }
  // The demo's tickets run up to today: its first day, as dd/mm/yyyy, holds tickets whatever the date.
  std::string firstDay() {
    // Takes the ten characters after the first "DATE=": from "DATE=18/11/2026" it gives
    // "18/11/2026". Without a match the result is empty, which the round trip catches by asserting
    // a size of 10.
    const std::string out = admin("dump '" + (root / "s").string() + "' Data").out;
    const size_t at = out.find("DATE=");
    return at == std::string::npos ? std::string() : out.substr(at + 5, 10);
  }
};

TEST_F(AdminCommandsTest, BackupPurgeRestoreRoundTrip) {
  const size_t before = tickets();
  const std::string day = firstDay();
  ASSERT_EQ(day.size(), 10u);
  // The same day at both ends: the range includes its limits, or the purge below would remove
  // nothing.
  const std::string range = " --from " + day + " --to " + day;
  Outcome b = admin("backup" + range + " --name nov" + ini);
  EXPECT_EQ(b.status, 0) << b.out;
  EXPECT_NE(b.out.find("การทำสำเนาข้อมูลเรียบร้อย"), std::string::npos) << b.out;
  EXPECT_TRUE(fs::exists(root / "s" / "backup" / "NOV1.DBF"));
  EXPECT_EQ(admin("backup" + range + " --name nov" + ini).status, 1);  // exists, no --yes
  EXPECT_EQ(admin("backup" + range + " --name nov --yes" + ini).status, 0);

  Outcome p = admin("purge" + range + " --yes" + ini);
  EXPECT_EQ(p.status, 0) << p.out;
  const size_t purged = tickets();
  EXPECT_LT(purged, before);
  // The backup was named "nov" and is asked for here as "NOV"; both must lead to NOV1.DBF.
  Outcome r = admin("restore --name NOV" + ini);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_GT(tickets(), purged);
  EXPECT_EQ(admin("check '" + (root / "s").string() + "'").status, 0);

  Outcome e = admin("audit-export --from 01/01/2000 --to 31/12/2099 --out '" + (root / "a.txt").string() + "'" + ini);
  EXPECT_EQ(e.status, 0) << e.out;
  EXPECT_GT(fs::file_size(root / "a.txt"), 0u);
}

TEST_F(AdminCommandsTest, RefusalsAndFailuresExitNonZero) {
  // Status 2 stands for arguments refused before any work, 1 for a well-formed command that could
  // not be carried out.
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"purge --from 18/11/2026 --to 20/11/2026", 2},             // no --yes
      {"backup --from 18/11/2026 --to 20/11/2026 --name a.b", 2},  // full stop
      {"backup --from 18/11/2026 --name x", 2},                    // no until-date
      {"backup --from 31/02/2026 --to 20/11/2026 --name x", 2},   // not a date
      {"restore --name NONE", 1},                                  // neither file
      {"audit-export --from 01/01/2026 --to 31/12/2026 --out /no/such/folder/a.txt", 1},
  };
  for (const Case& c : cases) {
    Outcome r = admin(c.args + ini);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
  }
}

TEST_F(AdminCommandsTest, PurgeDeletesNothingWhileAWorkstationHasTheLinesOpen) {
  const size_t before = tickets();
  quiln::rdd::Workspace ws;
  const quiln::data::SiteFolders f{(root / "s/table/").string(), (root / "s/data/").string(), {}, {}};
  // Held open by this process while quiln-admin runs as another one, so the purge meets the table
  // in use just as it would with a real workstation.
  ASSERT_TRUE(ws.area(1).use(quiln::data::tablePath(f, *quiln::data::findTable("WData"))));
  const std::string day = firstDay();
  Outcome p = admin("purge --from " + day + " --to " + day + " --yes" + ini);
  // Closed once the purge has ended and before the tickets are counted again, so the table was
  // held for the whole purge and the dump finds it free.
  ASSERT_TRUE(ws.closeAll());
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.out.find("WDATA"), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("การลบข้อมูลการชั่งเรียบร้อย"), std::string::npos) << p.out;
  EXPECT_EQ(tickets(), before);
}

}  // namespace
