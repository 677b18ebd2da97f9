// The real quiln under Xvfb on a demo site: the settings dialog stores a new caption for remark 1
// (closed by Escape, which stores like OK), and the audit screen opens on the site's records.
// Skipped only when Xvfb or xdotool is missing.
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

// $1 site folder, $2 quiln.
const char* const kDriver = R"sh(#!/bin/bash
set -u
unset QT_QPA_PLATFORM
cd "$1"
"$2" QUILN.INI >quiln.out 2>&1 &
pid=$!
step() { echo "$1" >>steps.txt; }
fail() { step "$1"; import -window root failure.png 2>/dev/null; kill $pid 2>/dev/null; exit "$2"; }
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1; }
gone() {
  for i in $(seq 1 50); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.2
  done
  return 1
}
focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null; }
# Opens a menu entry by its two accelerators and waits for the window titled $3; a few tries, since
# a key sent while the focus is still settling is lost.
open_entry() {
  for try in 1 2 3; do
    focus "$main"; sleep 0.3
    xdotool key "alt+$1"; sleep 0.5; xdotool key "$2"
    w=$(timeout 6 xdotool search --sync --onlyvisible --name "$3" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    xdotool key Escape; sleep 0.5
  done
}

login=$(find_window 'ส่วนการระบุชื่อผู้ใช้โปรแกรม$')
[ -n "$login" ] || fail "no login dialog" 2
focus "$login"
xdotool type --delay 30 'admin'; xdotool key Tab; xdotool type --delay 30 'demo12'; xdotool key Return
main=$(find_window 'โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : .')
[ -n "$main" ] || fail "no main window" 3
step main
sleep 1

# "&กำหนดค่า" then "กำหนด&ค่าระบบ": the settings dialog; page Assign, remark 1, Escape.
settings=$(open_entry Thai_kokai Thai_khokhwai '^ส่วนการกำหนดค่าตัวแปรต่างๆ$')
[ -n "$settings" ] || fail "no settings dialog" 4
step settings
focus "$settings"
xdotool key alt+a; sleep 0.3; xdotool key alt+1; xdotool key ctrl+a BackSpace
xdotool type --delay 30 'Plate number'; sleep 0.3
import -window root settings.png
xdotool key Escape
gone "$settings" || fail "settings dialog stays" 5
grep -q '^Remark#1=Plate number' QUILN.INI || fail "caption not stored" 6
step stored

# "&รายงาน" then "&บันทึกการแก้ไข": the audit screen on the demo's records.
sleep 1
audit=$(open_entry Thai_rorua Thai_bobaimai '^บันทึกการแก้ไขข้อมูลการชั่ง$')
[ -n "$audit" ] || fail "no audit screen" 7
step audit
sleep 0.5
import -window root audit.png
focus "$audit"; xdotool key Escape
gone "$audit" || fail "audit screen stays" 8

sleep 1
question=
for try in 1 2 3; do
  focus "$main"; sleep 0.3; xdotool key alt+Thai_oang
  question=$(timeout 6 xdotool search --sync --onlyvisible --name '^ *ออกจากโปรแกรม$' 2>/dev/null | head -1)
  [ -n "$question" ] && break
done
[ -n "$question" ] || fail "no exit question" 9
focus "$question"; xdotool key Return
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "still running" 10
wait $pid; echo "exit $?" >>steps.txt
)sh";

TEST(MaintenanceEndToEnd, SettingsCaptionStoredAndAuditScreenOpens) {
  if (!onPath("xvfb-run") || !onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const fs::path root = fs::temp_directory_path() / ("quiln_e2e15_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path site = root / "site";
  std::ofstream(root / "password") << "demo12\n";
  const std::string create = std::string("'") + QUILN_ADMIN + "' create-site --demo '" + site.string() +
                             "' --password-file '" + (root / "password").string() + "' >'" +
                             (root / "create.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(create.c_str()), 0) << readAll(root / "create.out");
  const fs::path script = root / "drive.sh";
  std::ofstream(script) << kDriver;
  fs::permissions(script, fs::perms::owner_all);
  const std::string command = "xvfb-run -a -s '-screen 0 1280x1024x24' bash '" + script.string() + "' '" +
                              site.string() + "' '" + QUILN + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const std::string steps = readAll(site / "steps.txt");
  const std::string output = readAll(site / "quiln.out");
  EXPECT_EQ(status, 0) << steps << output;
  EXPECT_EQ(steps, "main\nsettings\nstored\naudit\nexit 0\n") << output;
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
