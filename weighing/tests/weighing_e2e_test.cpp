// The real quiln under Xvfb on a fresh demo site, by keyboard only: log in, open the weighing screen,
// start a ticket, type existing type, company and third codes, save, add two lines with the weigh
// buttons, leave; then the tables as quiln-admin dumps them. Screenshots of the weighing screen and
// the line dialog are kept in the site folder when the test fails. Skipped only when Xvfb or xdotool
// is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/testing/support.h"

namespace {
namespace fs = std::filesystem;

using quiln::testing::onPath;
using quiln::testing::readAll;

// $1 site folder, $2 quiln, $3 the password. Each step that is seen is appended to steps.txt.
const char* const kDriver = R"sh(#!/bin/bash
set -u
unset QT_QPA_PLATFORM
cd "$1"
"$2" QUILN.INI >quiln.out 2>&1 &
pid=$!
step() { echo "$1" >>steps.txt; }
fail() { step "$1"; import -window root failure.png 2>/dev/null; kill $pid 2>/dev/null; exit "$2"; }
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null; }
login=$(find_window 'ส่วนการระบุชื่อผู้ใช้โปรแกรม$')
[ -n "$login" ] || fail "no login dialog" 2
focus "$login"
xdotool type --delay 30 'admin'; xdotool key Tab; xdotool type --delay 30 "$3"; xdotool key Return
main=$(find_window 'โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : .')
[ -n "$main" ] || fail "no main window" 4
step main
sleep 1; focus "$main"
xdotool key alt+Thai_bobaimai
w=$(find_window 'ส่วนบันทึกการชั่งน้ำหนัก$')
[ -n "$w" ] || fail "no weighing screen" 5
step weighing
sleep 1; focus "$w"
import -window root weighing.png
xdotool key space; sleep 0.5    # new
xdotool type --delay 50 'IN'; xdotool key Tab; sleep 0.3
xdotool type --delay 50 'C001'; xdotool key Tab; sleep 0.3
xdotool type --delay 50 'S01'; xdotool key Tab; sleep 0.3
xdotool type --delay 50 'AB-1234'; sleep 0.3
xdotool key alt+Thai_bobaimai; sleep 1
step saved
xdotool key Tab Tab Tab space
l=$(find_window 'เพิ่มรายการใหม่$')
[ -n "$l" ] || fail "no line dialog" 6
step line
sleep 0.5
xdotool type --delay 50 'SAND'; xdotool key Tab; sleep 0.3
xdotool key Tab Tab; sleep 0.2; xdotool key space; sleep 0.3; xdotool key Tab; sleep 0.2; xdotool key space; sleep 0.5
import -window root line.png
xdotool key alt+Thai_bobaimai; sleep 1
xdotool key Tab Tab Tab; sleep 0.2; xdotool key space; sleep 0.3; xdotool key Tab; sleep 0.2; xdotool key space; sleep 0.5
xdotool key alt+Thai_bobaimai; sleep 1
xdotool key Escape; sleep 1
step lines
xdotool key Tab Tab Tab Tab Tab space; sleep 1
step left
focus "$main"
xdotool key alt+Thai_oang
question=$(find_window '^ *ออกจากโปรแกรม$')
[ -n "$question" ] || fail "no exit question" 7
focus "$question"; xdotool key Return
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "still running" 8
step exit
)sh";

TEST(WeighingEndToEnd, ATicketWithTwoWeighedLinesByKeyboard) {
  if (!onPath("xvfb-run") || !onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const fs::path root = fs::temp_directory_path() / ("quiln_weighing_e2e_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path site = root / "site";
  std::ofstream(root / "password") << "demo12\n";
  const std::string create = std::string("'") + QUILN_ADMIN + "' create-site --demo '" + site.string() +
                             "' --password-file '" + (root / "password").string() + "' >'" +
                             (root / "create.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(create.c_str()), 0) << readAll(root / "create.out");
  // The weigh buttons take the simulated reading here, not the demo's live indicator.
  std::string ini = readAll(site / "QUILN.INI");
  const size_t live = ini.find("Live=Y");
  if (live != std::string::npos) ini[live + 5] = 'N';
  std::ofstream(site / "QUILN.INI", std::ios::binary) << ini;

  const fs::path script = root / "drive.sh";
  std::ofstream(script) << kDriver;
  fs::permissions(script, fs::perms::owner_all);
  const std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' bash '" + script.string() + "' '" +
                              site.string() + "' '" + QUILN + "' demo12 >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const std::string steps = readAll(site / "steps.txt");
  EXPECT_EQ(status, 0) << steps << readAll(site / "quiln.out");
  EXPECT_EQ(steps, "main\nweighing\nsaved\nline\nlines\nleft\nexit\n") << readAll(site / "quiln.out");
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");

  auto dump = [&](const char* table) {
    const fs::path out = root / (std::string(table) + ".txt");
    const std::string cmd = std::string("'") + QUILN_ADMIN + "' dump '" + site.string() + "' " + table + " >'" +
                            out.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return readAll(out);
  };
  // The new ticket is the last record: its codes, the remark typed, the user, and the totals of
  // its two lines; the lines carry its link key.
  std::istringstream data(dump("Data"));
  std::string line, last;
  while (std::getline(data, line)) last = line;
  EXPECT_NE(last.find("CARTYPE=IN\tCOMPANY=C001\tSUBCON=S01\tREMARK1=AB-1234"), std::string::npos) << last;
  EXPECT_NE(last.find("STAFF=ADMIN"), std::string::npos) << last;
  const size_t at = last.find("INDENT=");
  ASSERT_NE(at, std::string::npos);
  const std::string indent = last.substr(at, 7 + 15);
  const size_t ticketAt = last.find("TICKET=");
  ASSERT_NE(ticketAt, std::string::npos);
  EXPECT_EQ(last.substr(ticketAt + 7, 10).find_first_not_of("0123456789"), std::string::npos);
  std::istringstream lines(dump("WData"));
  int count = 0;
  while (std::getline(lines, line))
    if (line.find(indent) != std::string::npos) {
      ++count;
      EXPECT_NE(line.find("PRODUCT=SAND"), std::string::npos) << line;
      EXPECT_NE(line.find(count == 1 ? "ITEM=0001" : "ITEM=0002"), std::string::npos) << line;
    }
  EXPECT_EQ(count, 2);
  const std::string check = std::string("'") + QUILN_ADMIN + "' check '" + site.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
