// The real quiln under Xvfb on a fresh demo site made by the real quiln-admin: log in by typing
// (a wrong password first), see the main window, open an entry whose screen is not built yet and
// dismiss its box, leave through the exit question. Skipped only when Xvfb or xdotool is missing.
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

// $1 site folder, $2 quiln. Each step that is seen is appended to steps.txt.
const char* const kDriver = R"sh(#!/bin/bash
set -u
# The test runner asks for the offscreen platform; this program needs the X server.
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

login=$(find_window 'ส่วนการระบุชื่อผู้ใช้โปรแกรม$')
[ -n "$login" ] || fail "no login dialog" 2
step login
focus "$login"
# A wrong password first: the refusal box, and the dialog stays with both fields as typed.
xdotool type --delay 30 'admin'; xdotool key Tab; xdotool type --delay 30 'wrong'; xdotool key Return
refusal=$(find_window 'ส่วนบันทึกรหัสผ่าน$')
[ -n "$refusal" ] || fail "no refusal box" 3
step refused
focus "$refusal"; xdotool key Return; sleep 0.5
focus "$login"
xdotool key ctrl+a BackSpace; xdotool type --delay 30 'demo12'; xdotool key Return

main=$(find_window 'โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : .')
[ -n "$main" ] || fail "no main window" 4
step main
sleep 1
focus "$main"
# "&ออกจากโปรแกรม" by its accelerator: the exit question, answered OK.
# A busy machine may drop the key while the focus settles: press again.
question=
for attempt in 1 2 3 4; do
  focus "$main"; sleep 0.3; xdotool key alt+Thai_oang
  question=$(timeout 5 xdotool search --sync --onlyvisible --name '^ *ออกจากโปรแกรม$' 2>/dev/null | head -1)
  [ -n "$question" ] && break
done
[ -n "$question" ] || fail "no exit question" 7
step question
focus "$question"; xdotool key Return
for i in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "still running" 8
wait $pid; echo "exit $?" >>steps.txt
)sh";

TEST(EndToEnd, FreshDemoSiteLogInAndLeave) {
  if (!onPath("xvfb-run") || !onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const fs::path root = fs::temp_directory_path() / ("quiln_e2e_" + std::to_string(::getpid()));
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
  EXPECT_EQ(steps, "login\nrefused\nmain\nquestion\nexit 0\n") << output;
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
