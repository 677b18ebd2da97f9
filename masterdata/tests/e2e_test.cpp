// The real quiln under Xvfb on a fresh demo site: log in, open "ตารางร&หัส" / "&บริษัท", add a
// company through its edit dialog; then on the weighing screen type its code and see its name, type a
// group code the table does not hold and pick one in the list the screen opens, and save the ticket.
// Screenshots of the company screen, its edit dialog and the picker go to the build folder. Skipped
// when Xvfb, xdotool or the accessibility bus is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/testing/e2e.h"

namespace {
namespace fs = std::filesystem;
namespace e2e = quiln::testing::e2e;

using e2e::Widget;

const char* const kCompanyScreen = "^ตารางข้อมูลรหัสบริษัท$";

TEST(EndToEnd, AddACompanyThroughTheMenuThenLookItUpOnTheWeighingScreen) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  const fs::path root = e2e::freshFolder("quiln_md_e2e");
  const fs::path site = root / "site";
  const fs::path shots = fs::path(QUILN_BINARY_DIR) / "masterdata_e2e";
  fs::create_directories(shots);
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  std::string last;  // the screen at the last failed wait, for the message
  auto shows = [&](const std::function<bool(const std::vector<Widget>&)>& check) {
    return d.waitForWidgets([&](const std::vector<Widget>& ws) {
      last = e2e::describe(ws);
      return check(ws);
    });
  };
  auto run = [&] {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return;
    step("main");

    // "ตารางร&หัส" then "&บริษัท": the company screen on the demo's companies.
    const std::string screen = e2e::openEntry(d, main, "Thai_hohip", "Thai_bobaimai", kCompanyScreen);
    if (screen.empty() || !shows([](auto& ws) { return e2e::showsText(ws, "C001"); })) return;
    step("screen");
    d.screenshot(shots / "company_screen.png");
    // "เ&พิ่ม": the edit dialog in add mode; the code typed in lower case.
    const std::string dialog = d.pressUntil(screen, "^เพิ่มข้อมูลรหัสใหม่$", {"alt+Thai_phophan"});
    if (dialog.empty()) return;
    step("dialog");
    d.focus(dialog);
    d.type("e2e01");
    d.key({"Tab"});
    d.type("Tested Co.");
    d.key({"Tab"});
    d.type("1 Road");
    if (!shows([](auto& ws) { return e2e::showsText(ws, "1 Road"); })) return;
    d.screenshot(shots / "company_edit.png");
    d.key({"Return"});
    if (!d.gone(dialog) || !shows([](auto& ws) { return e2e::showsText(ws, "E2E01"); })) return;
    step("stored");
    d.screenshot(shots / "company_added.png");
    d.focus(screen);
    d.key({"Escape"});
    if (!d.gone(screen)) return;

    // "&บันทึกการชั่ง": a new ticket, the type and the new company's code typed; its name shows.
    const std::string weighing = d.pressUntil(main, "ส่วนบันทึกการชั่งน้ำหนัก$", {"alt+Thai_bobaimai"});
    if (weighing.empty()) return;
    step("weighing");
    d.focus(weighing);
    d.key({"space"});
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return;
    d.type("IN");
    d.key({"Tab"});
    d.type("E2E01");
    d.key({"Tab"});
    if (!shows([](auto& ws) { return e2e::textAfter(ws, "E2E01") == "Tested Co."; })) return;
    step("name shown");

    // A group code no group has: the list opens on the first code after it; two down, chosen.
    d.type("S0");
    d.key({"Tab"});
    const std::string picker = d.window("^ตารางข้อมูลรหัสGroup$");
    if (picker.empty() || !shows([](auto& ws) { return e2e::showsText(ws, "ขนส่งสมชาย"); })) return;
    step("picker");
    d.screenshot(shots / "group_picker.png");
    d.focus(picker);
    d.key({"Down", "Down", "Return"});
    if (!d.gone(picker)) return;
    if (!shows([](auto& ws) { return e2e::textAfter(ws, "S03") == "ขนส่งศรีสุข"; })) return;
    step("picked");

    d.focus(weighing);
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return;
    d.type("AB-1");
    if (!d.pressUntilDone({"alt+Thai_bobaimai"},
                          [&] { return e2e::lastRecord(QUILN_ADMIN, site, "Data").find("REMARK1=AB-1") != std::string::npos; }))
      return;
    step("saved");
    d.key({"Escape"});
    if (!d.gone(weighing)) return;
    if (e2e::leave(d, main)) step("exit");
  };
  run();
  if (step.seen.find("exit") == std::string::npos) d.screenshot(shots / "failure.png");
  EXPECT_EQ(step.seen, "main\nscreen\ndialog\nstored\nweighing\nname shown\npicker\npicked\nsaved\nexit\n")
      << last << e2e::describe(d.widgets()) << d.windows() << e2e::readOutput(site);
  EXPECT_FALSE(fs::exists(site / "Error.log"));

  std::string records;
  ASSERT_EQ(e2e::runAdmin(QUILN_ADMIN, {"dump", site.string(), "Company"}, &records), 0) << records;
  EXPECT_NE(records.find("CODE=E2E01\tNAME=Tested Co.\tADDR1=1 Road"), std::string::npos) << records;
  const std::string ticket = e2e::lastRecord(QUILN_ADMIN, site, "Data");
  EXPECT_NE(ticket.find("CARTYPE=IN\tCOMPANY=E2E01\tSUBCON=S03\tREMARK1=AB-1"), std::string::npos) << ticket;
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
