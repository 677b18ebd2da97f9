// The README's three pictures, taken from the real program on a fresh demo site under a private X
// server, by the keyboard as the README's first weighing goes: the main window after the login, the
// weighing screen showing a ticket just recorded with two weighed lines, and the preview of the
// demo report COMPANY over the demo's four weeks. Not a test: scripts/screenshots.sh builds and
// runs it, then trims and shrinks the pictures.
//   quiln_screenshots FOLDER   writes main.png, weighing.png and report.png (whole screens) there
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/e2e.h"

namespace {
namespace fs = std::filesystem;
namespace e2e = quiln::testing::e2e;
using e2e::Widget;

// The day the demo's tickets begin (they cover the last four weeks), as digits for a date field.
std::string demoFirstDay() {
  using namespace std::chrono;
  const year_month_day day{floor<days>(system_clock::now()) - days(27)};
  char text[16];
  std::snprintf(text, sizeof text, "%02u%02u%04d", static_cast<unsigned>(day.day()),
                static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quiln_screenshots FOLDER\n";
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  if (const std::string missing = e2e::missingTools(); !missing.empty()) {
    std::cerr << "quiln_screenshots: missing: " << missing << "\n";
    return 1;
  }
  const fs::path root = e2e::freshFolder("quiln_screenshots");
  const fs::path site = root / "site";
  std::string created;
  if (!e2e::createDemoSite(QUILN_ADMIN, site, "demo12", &created)) {
    std::cerr << created;
    return 1;
  }
  // The weigh buttons take the simulated reading: no indicator runs here.
  e2e::changeSetting(site, "Live=Y", "Live=N");

  e2e::Desktop d;
  if (!d.failure().empty()) {
    std::cerr << "quiln_screenshots: " << d.failure() << "\n";
    return 1;
  }
  d.start(site, QUILN, {"QUILN.INI"});
  std::string step = "log in";
  std::string last;
  auto shows = [&](const std::function<bool(const std::vector<Widget>&)>& check) {
    return d.waitForWidgets([&](const std::vector<Widget>& ws) {
      last = e2e::describe(ws);
      return check(ws);
    });
  };
  auto code = [&](const std::string& typed) {
    d.type(typed);
    d.key({"Tab"});
    return shows([&](auto& ws) { return !e2e::textAfter(ws, typed).value_or("").empty(); });
  };
  auto fieldText = [](const std::vector<Widget>& ws, const std::string& caption) {
    const std::optional<Widget> f = e2e::fieldAfter(ws, caption);
    return f ? f->text : std::string("?");
  };
  auto weigh = [&](const std::string& button, const std::string& caption) {
    const std::string before = fieldText(d.widgets(), caption);
    if (!d.moveFocusUntil([&](auto& ws) { return e2e::focusOn(ws, "push button", button); })) return false;
    d.key({"space"});
    return shows([&](auto& ws) { return fieldText(ws, caption) != before; });
  };
  auto lastTicket = [&] { return e2e::lastRecord(QUILN_ADMIN, site, "Data"); };

  auto run = [&]() -> bool {
    const std::string main = e2e::logIn(d, "admin", "demo12");
    if (main.empty()) return false;
    d.screenshot(out / "main.png");

    step = "weighing screen";
    const std::string w = d.pressUntil(main, "ส่วนบันทึกการชั่งน้ำหนัก$", {"alt+Thai_bobaimai"});
    if (w.empty()) return false;
    d.focus(w);
    if (!shows([](auto& ws) { return e2e::focusOn(ws, "push button", "เริ่มบันทึกการชั่ง"); })) return false;
    step = "new ticket";
    d.key({"space"});
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return false;
    if (!code("IN") || !code("C001") || !code("S01")) return false;
    d.type("AB-1234");
    if (!shows([](auto& ws) { return e2e::showsText(ws, "AB-1234"); })) return false;
    if (!d.pressUntilDone({"alt+Thai_bobaimai"},
                          [&] { return lastTicket().find("REMARK1=AB-1234") != std::string::npos; }))
      return false;

    step = "lines";
    if (!d.moveFocusUntil([](auto& ws) { return e2e::focusOn(ws, "push button", "เพิ่มรายการ"); })) return false;
    d.key({"space"});
    const char* const kLineTitle = "เพิ่มรายการใหม่$";
    if (d.window(kLineTitle).empty()) return false;
    for (const std::string item : {"0001", "0002"}) {
      if (!shows([&](auto& ws) { return fieldText(ws, "ลำดับที่") == item; })) return false;
      d.focus(d.window(kLineTitle));
      if (item == "0001" && !code("SAND")) return false;
      if (!weigh("ชั่งภาชนะ", "น้ำหนักภาชนะ") || !weigh("ชั่งน้ำหนักรวม", "น้ำหนักรวม")) return false;
      const std::string next = item == "0001" ? "0002" : "0003";
      if (!d.pressUntilDone({"alt+Thai_bobaimai"}, [&] { return fieldText(d.widgets(), "ลำดับที่") == next; }))
        return false;
    }
    // The dialog comes back for a third line: cancelled, and the ticket shows its two.
    d.focus(d.window(kLineTitle));
    if (!d.pressUntilDone({"alt+Thai_yoyak"}, [&] { return !e2e::fieldAfter(d.widgets(), "ลำดับที่"); }))
      return false;
    d.focus(w);
    if (!shows([](auto& ws) { return e2e::showsText(ws, "0002"); })) return false;
    d.screenshot(out / "weighing.png");

    step = "leave the weighing screen";
    if (!d.moveFocusUntil([](auto& ws) { return e2e::focusOn(ws, "push button", "ออกจากการชั่ง"); }, 30))
      return false;
    d.key({"space"});
    if (!d.gone(w)) return false;

    step = "report screen";
    // "&รายงาน" then "ราย&งาน".
    const std::string dialog = e2e::openEntry(d, main, "Thai_rorua", "Thai_ngongu", "^ส่วนการจัดทำรายงาน$");
    if (dialog.empty()) return false;
    d.focus(dialog);
    if (!shows([](auto& ws) { return e2e::focused(ws, "text").has_value(); })) return false;
    d.type("COMPANY");
    // From the report field to the first date, field by field (each code checked on leaving).
    const bool onDate = d.moveFocusUntil([](auto& ws) {
      const std::optional<Widget> f = e2e::focused(ws, "text");
      const std::optional<Widget> date = e2e::fieldAfter(ws, "วันที่");
      return f && date && f->path == date->path;
    });
    if (!onDate) return false;
    d.key({"ctrl+a"});
    d.type(demoFirstDay());
    step = "report preview";
    std::string preview;
    for (int attempt = 0; attempt < 3 && preview.empty(); ++attempt) {
      d.key({"alt+Thai_totao"});  // "&ตกลง"
      preview = d.window("[Rr]eport", e2e::kPatience / 3);
    }
    if (preview.empty()) return false;
    d.focus(preview);
    if (!shows([](auto& ws) { return e2e::find(ws, "push button", "ทั้งหน้า").has_value(); })) return false;
    d.screenshot(out / "report.png");

    step = "leave";
    if (!d.pressUntilDone({"alt+Thai_popla"}, [&] { return d.gone(preview, e2e::Seconds(1)); })) return false;  // "&ปิด"
    return e2e::leave(d, main);
  };
  if (run()) {
    fs::remove_all(root);
    return 0;
  }
  d.screenshot(root / "failure.png");
  std::cerr << "quiln_screenshots: stopped at: " << step << "\n"
            << last << d.windows() << e2e::readOutput(site) << "the screen then: " << (root / "failure.png").string()
            << "\n";
  return 1;
}
