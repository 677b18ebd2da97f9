// The real quiln under Xvfb on a fresh demo site: log in, open "ตารางร&หัส" / "&บริษัท", add a
// company through its edit dialog, and find it in the table afterwards. Screenshots of the company
// screen and of its edit dialog go to the build folder. Skipped when Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/testing/support.h"

namespace {
namespace fs = std::filesystem;

using quiln::testing::onPath;
using quiln::testing::readAll;

// $1 site folder, $2 quiln, $3 folder for the screenshots. Each step seen goes to steps.txt.
const char* const kDriver = R"sh(#!/bin/bash
set -u
unset QT_QPA_PLATFORM
shots="$3"
cd "$1"
"$2" QUILN.INI >quiln.out 2>&1 &
pid=$!
step() { echo "$1" >>steps.txt; }
fail() { step "$1"; import -window root "$shots/failure.png" 2>/dev/null; kill $pid 2>/dev/null; exit "$2"; }
find_window() { timeout "${2:-20}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Keys to a window until another window appears (a busy machine may drop the first press).
press_until() {
  local target=$1 title=$2 found=
  shift 2
  for attempt in 1 2 3 4; do
    focus "$target"; sleep 0.3; xdotool key "$@"
    found=$(find_window "$title" 5)
    [ -n "$found" ] && break
  done
  echo "$found"
}
gone() {
  for i in $(seq 1 50); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.2
  done
  return 1
}
focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null; }

login=$(find_window 'ส่วนการระบุชื่อผู้ใช้โปรแกรม$')
[ -n "$login" ] || fail "no login dialog" 2
focus "$login"
xdotool type --delay 30 'admin'; xdotool key Tab; xdotool type --delay 30 'demo12'; xdotool key Return
main=$(find_window 'โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : .')
[ -n "$main" ] || fail "no main window" 3
step main
sleep 1
focus "$main"
# "ตารางร&หัส" then "&บริษัท".
screen=$(press_until "$main" '^ตารางข้อมูลรหัสบริษัท$' --delay 500 alt+Thai_hohip Thai_bobaimai)
[ -n "$screen" ] || fail "no company screen" 4
step screen
sleep 0.5
import -window root "$shots/company_screen.png"
# "เ&พิ่ม": the edit dialog in add mode.
dialog=$(press_until "$screen" '^เพิ่มข้อมูลรหัสใหม่$' alt+Thai_phophan)
[ -n "$dialog" ] || fail "no edit dialog" 5
step dialog
focus "$dialog"
xdotool type --delay 30 'e2e01'; xdotool key Tab
xdotool type --delay 30 'Tested Co.'; xdotool key Tab
xdotool type --delay 30 '1 Road'
sleep 0.5
import -window root "$shots/company_edit.png"
xdotool key Return
gone "$dialog" || fail "edit dialog stays" 6
step stored
sleep 0.5
import -window root "$shots/company_added.png"
focus "$screen"; xdotool key Escape
gone "$screen" || fail "screen stays" 7
focus "$main"
xdotool key alt+Thai_oang
question=$(find_window '^ *ออกจากโปรแกรม$')
[ -n "$question" ] || fail "no exit question" 8
focus "$question"; xdotool key Return
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "still running" 9
wait $pid; echo "exit $?" >>steps.txt
)sh";

TEST(EndToEnd, AddACompanyThroughTheMenu) {
  if (!onPath("xvfb-run") || !onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const fs::path root = fs::temp_directory_path() / ("quiln_md_e2e_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path site = root / "site";
  const fs::path shots = fs::path(QUILN_BINARY_DIR) / "masterdata_e2e";
  fs::create_directories(shots);
  std::ofstream(root / "password") << "demo12\n";
  const std::string create = std::string("'") + QUILN_ADMIN + "' create-site --demo '" + site.string() +
                             "' --password-file '" + (root / "password").string() + "' >'" +
                             (root / "create.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(create.c_str()), 0) << readAll(root / "create.out");

  const fs::path script = root / "drive.sh";
  std::ofstream(script) << kDriver;
  fs::permissions(script, fs::perms::owner_all);
  const std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' bash '" + script.string() + "' '" +
                              site.string() + "' '" + QUILN + "' '" + shots.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const std::string steps = readAll(site / "steps.txt");
  const std::string output = readAll(site / "quiln.out");
  EXPECT_EQ(status, 0) << steps << output;
  EXPECT_EQ(steps, "main\nscreen\ndialog\nstored\nexit 0\n") << output;
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");

  const std::string dump = std::string("'") + QUILN_ADMIN + "' dump '" + site.string() + "' Company >'" +
                           (root / "dump.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(dump.c_str()), 0) << readAll(root / "dump.out");
  const std::string records = readAll(root / "dump.out");
  EXPECT_NE(records.find("CODE=E2E01"), std::string::npos) << records;
  EXPECT_NE(records.find("Tested Co."), std::string::npos) << records;
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
