// The real quiln under Xvfb on a fresh demo site made by the real quiln-admin: log in by typing
// (a wrong password first), see the main window, leave through the exit question. Skipped only when
// Xvfb, xdotool or the accessibility bus is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/testing/support.h"
#include "shell/testing/e2e.h"

namespace {
namespace fs = std::filesystem;
namespace e2e = quiln::testing::e2e;

using e2e::Widget;
using quiln::testing::readAll;

TEST(EndToEnd, FreshDemoSiteLogInAndLeave) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  const fs::path root = e2e::freshFolder("quiln_e2e");
  const fs::path site = root / "site";
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  auto run = [&] {
    const std::string login = d.window("ส่วนการระบุชื่อผู้ใช้โปรแกรม$");
    if (login.empty()) return;
    step("login");
    // A wrong password first: the refusal box, and the dialog stays with both fields as typed.
    d.focus(login);
    d.type("admin");
    d.key({"Tab"});
    d.type("wrong");
    d.key({"Return"});
    const std::string refusal = d.window("ส่วนบันทึกรหัสผ่าน$");
    if (refusal.empty()) return;
    step("refused");
    d.focus(refusal);
    d.key({"Return"});
    if (!d.gone(refusal)) return;
    const bool kept = d.waitForWidgets([](const std::vector<Widget>& ws) {
      return e2e::showsText(ws, "ADMIN") || e2e::showsText(ws, "admin");
    });
    if (!kept) return;
    d.focus(login);
    d.key({"ctrl+a", "BackSpace"});
    d.type("demo12");
    d.key({"Return"});
    const std::string main = d.window("โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : .");
    if (main.empty()) return;
    step("main");
    // "&ออกจากโปรแกรม" by its accelerator: the exit question, answered OK.
    const std::string question = d.pressUntil(main, "^ *ออกจากโปรแกรม$", {"alt+Thai_oang"});
    if (question.empty()) return;
    step("question");
    d.focus(question);
    d.key({"Return"});
    if (const std::optional<int> status = d.waitExit()) step("exit " + std::to_string(*status));
  };
  run();
  if (step.seen.find("exit") == std::string::npos) d.screenshot(root / "failure.png");
  EXPECT_EQ(step.seen, "login\nrefused\nmain\nquestion\nexit 0\n")
      << e2e::describe(d.widgets()) << d.windows() << e2e::readOutput(site);
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
