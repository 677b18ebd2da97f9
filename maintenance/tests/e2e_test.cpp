// The real quiln under Xvfb on a demo site: the settings dialog stores a new caption for remark 1
// (closed by Escape, which stores like OK) and the weighing screen shows it; a header edit of the
// ticket shown there, and the audit screen lists its records under the new caption. Screenshots of
// each screen go to the build folder. Skipped only when Xvfb, xdotool or the accessibility bus is
// missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/testing/support.h"
#include "shell/testing/e2e.h"

namespace {
namespace fs = std::filesystem;
namespace e2e = quiln::testing::e2e;

using e2e::Widget;
using quiln::testing::readAll;

const char* const kCaption = "Plate number";
const char* const kRemark = "ZZ-9999";

TEST(MaintenanceEndToEnd, SettingsCaptionOnTheWeighingScreenAndAHeaderEditInTheAuditScreen) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  const fs::path root = e2e::freshFolder("quiln_e2e15");
  const fs::path site = root / "site";
  const fs::path shots = fs::path(QUILN_BINARY_DIR) / "maintenance_e2e";
  fs::create_directories(shots);
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;
  // The demo site keeps no audit trail; this one does.
  ASSERT_TRUE(e2e::changeSetting(site, "\nAudit=N", "\nAudit=Y"));

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  std::string last;
  auto shows = [&](const std::function<bool(const std::vector<Widget>&)>& check) {
    return d.waitForWidgets([&](const std::vector<Widget>& ws) {
      last = e2e::describe(ws);
      return check(ws);
    });
  };
  std::string ticket;
  auto run = [&] {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return;
    step("main");

    // "&กำหนดค่า" then "กำหนด&ค่าระบบ": the settings dialog; page Assign, remark 1, Escape.
    const std::string settings =
        e2e::openEntry(d, main, "Thai_kokai", "Thai_khokhwai", "^ส่วนการกำหนดค่าตัวแปรต่างๆ$");
    if (settings.empty()) return;
    step("settings");
    d.focus(settings);
    d.key({"alt+a"});
    if (!shows([](auto& ws) { return e2e::focused(ws, "page tab").has_value() || e2e::showsText(ws, "Remark"); }))
      return;
    d.key({"alt+1"});
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return;
    d.key({"ctrl+a", "BackSpace"});
    d.type(kCaption);
    if (!shows([](auto& ws) { return e2e::showsText(ws, kCaption); })) return;
    d.screenshot(shots / "settings.png");
    d.key({"Escape"});
    if (!d.gone(settings)) return;
    if (readAll(site / "QUILN.INI").find(std::string("Remark#1=") + kCaption) == std::string::npos) return;
    step("stored");

    // "&บันทึกการชั่ง": the caption stands before remark 1.
    const std::string weighing = d.pressUntil(main, "ส่วนบันทึกการชั่งน้ำหนัก$", {"alt+Thai_bobaimai"});
    if (weighing.empty()) return;
    if (!shows([](auto& ws) { return e2e::fieldAfter(ws, kCaption).has_value(); })) return;
    step("caption shown");
    d.screenshot(shots / "weighing.png");

    // A header edit of the ticket shown: its remark 1 changed and saved.
    const std::vector<Widget> screenNow = d.widgets();
    const std::optional<Widget> edit = e2e::find(screenNow, "push button", "แก้ไขข้อมูลบัตรชั่ง");
    const std::optional<Widget> number = e2e::fieldAfter(screenNow, "เลขที่");
    if (!edit || !number) return;
    ticket = number->text;
    d.focus(weighing);
    d.press(*edit);
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return;
    // Field by field to remark 1, each code looked up on the way.
    const bool there = d.moveFocusUntil([](auto& ws) {
      const std::optional<Widget> f = e2e::focused(ws, "text");
      const std::optional<Widget> remark = e2e::fieldAfter(ws, kCaption);
      return f && remark && f->path == remark->path;
    });
    if (!there) return;
    d.key({"ctrl+a", "BackSpace"});
    d.type(kRemark);
    if (!shows([](auto& ws) { return e2e::showsText(ws, kRemark); })) return;
    if (!d.pressUntilDone({"alt+Thai_bobaimai"}, [&] {
          std::string data;
          e2e::runAdmin(QUILN_ADMIN, {"dump", site.string(), "Data"}, &data);
          return data.find("TICKET=" + ticket) != std::string::npos &&
                 data.find(std::string("REMARK1=") + kRemark) != std::string::npos;
        }))
      return;
    step("edited");
    d.key({"Escape"});
    if (!d.gone(weighing)) return;

    // "&รายงาน" then "&บันทึกการแก้ไข": the audit screen, at its last records ("&ล่างสุด").
    const std::string audit = e2e::openEntry(d, main, "Thai_rorua", "Thai_bobaimai", "^บันทึกการแก้ไขข้อมูลการชั่ง$");
    if (audit.empty()) return;
    step("audit");
    // "&ล่างสุด" by its accelerator, the only one on Alt+ล (a unique accelerator presses its
    // button): the last row chosen, the new remark of that ticket under the new caption.
    d.focus(audit);
    auto lastRowChosen = [&] {
      const std::vector<Widget> ws = d.widgets();
      last = e2e::describe(ws);
      std::vector<std::string> row;
      for (const Widget& w : ws)
        if (w.role == "cell" && w.selected) row.push_back(w.name);
      return row.size() == 7 && row[2] == ticket && row[4].starts_with(kCaption) && row[6].starts_with(kRemark);
    };
    if (!d.pressUntilDone({"alt+Thai_loling"}, lastRowChosen)) return;
    step("audit lists");
    d.screenshot(shots / "audit.png");
    d.key({"Escape"});
    if (!d.gone(audit)) return;
    if (e2e::leave(d, main)) step("exit");
  };
  run();
  if (step.seen.find("exit") == std::string::npos) d.screenshot(shots / "failure.png");
  EXPECT_EQ(step.seen, "main\nsettings\nstored\ncaption shown\nedited\naudit\naudit lists\nexit\n")
      << last << d.windows() << e2e::readOutput(site);
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");
  if (!HasFailure()) fs::remove_all(root);
}

// Fields typed into where the cursor stands, nothing selected first: the folder takes the text at
// its end, the port is typed over from its start.
TEST(MaintenanceEndToEnd, SettingsFieldsTypedIntoWithoutSelectingFirst) {
  if (const std::string missing = e2e::missingTools(); !missing.empty()) GTEST_SKIP() << "missing: " << missing;
  const fs::path root = e2e::freshFolder("quiln_e2e16");
  const fs::path site = root / "site";
  const fs::path shots = fs::path(QUILN_BINARY_DIR) / "maintenance_e2e";
  fs::create_directories(shots);
  std::string created;
  ASSERT_TRUE(e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) << created;

  e2e::Desktop d;
  ASSERT_EQ(d.failure(), "");
  d.start(site, QUILN, {"QUILN.INI"});
  e2e::Steps step;
  std::string last;
  auto shows = [&](const std::function<bool(const std::vector<Widget>&)>& check) {
    return d.waitForWidgets([&](const std::vector<Widget>& ws) {
      last = e2e::describe(ws);
      return check(ws);
    });
  };
  auto focusedText = [](const std::vector<Widget>& ws) {
    const std::optional<Widget> f = e2e::focused(ws, "text");
    return f ? f->text : std::string("?");
  };
  auto run = [&] {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return;
    const std::string settings =
        e2e::openEntry(d, main, "Thai_kokai", "Thai_khokhwai", "^ส่วนการกำหนดค่าตัวแปรต่างๆ$");
    if (settings.empty()) return;
    step("settings");
    d.focus(settings);
    // Page Path, "&สำเนา": the backup folder; End leaves nothing selected.
    d.key({"alt+p"});
    if (!shows([](auto& ws) { return e2e::showsText(ws, "สำเนา"); })) return;
    d.key({"alt+Thai_sosua"});
    if (!shows([&](auto& ws) { return focusedText(ws).ends_with("/backup/"); })) return;
    d.key({"End"});
    d.type("old/");
    if (!shows([&](auto& ws) { return focusedText(ws).ends_with("/BACKUP/OLD/"); })) return;
    step("folder");
    d.screenshot(shots / "settings-folder.png");
    // Page Comm.port, "Port#&1": typed over from its start, the comma stepped over.
    d.key({"alt+c"});
    if (!shows([](auto& ws) { return e2e::showsText(ws, "Port#1"); })) return;
    d.key({"alt+1"});
    if (!shows([&](auto& ws) { return focusedText(ws) == "09600,E,7,1,002,005,005"; })) return;
    d.key({"Home"});
    d.type("19200n");
    if (!shows([&](auto& ws) { return focusedText(ws) == "19200,N,7,1,002,005,005"; })) return;
    step("port");
    d.screenshot(shots / "settings-port.png");
    d.key({"Escape"});
    if (!d.gone(settings)) return;
    const std::string ini = readAll(site / "QUILN.INI");
    if (ini.find("/BACKUP/OLD/\r\n") != std::string::npos && ini.find("Port#1=19200,N,7,1,002,005,005\r\n") != std::string::npos)
      step("stored");
    if (e2e::leave(d, main)) step("exit");
  };
  run();
  if (step.seen.find("exit") == std::string::npos) d.screenshot(shots / "failure-typing.png");
  EXPECT_EQ(step.seen, "settings\nfolder\nport\nstored\nexit\n") << last << d.windows() << e2e::readOutput(site);
  EXPECT_FALSE(fs::exists(site / "Error.log")) << readAll(site / "Error.log");
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
