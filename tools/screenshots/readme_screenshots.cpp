// The README's three pictures, taken from the real program on a fresh demo site under a private X
// server, by the keyboard as the README's first weighing goes: the main window after the login, the
// weighing screen showing a ticket just recorded with two lines weighed on the demo's indicator
// (a simulator showing one steady weight for each reading), and the preview of the demo report
// COMPANY over the demo's four weeks. Not a test: scripts/screenshots.sh builds and runs it, then
// trims and shrinks the pictures.
//   quiln_screenshots FOLDER   writes main.png, weighing.png and report.png (whole screens) there
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "shell/testing/e2e.h"

extern char** environ;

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

// The demo's indicator (COM2, [Comm] Device#2 naming the link site/scale2) showing one steady weight.
class Indicator {
 public:
  explicit Indicator(const fs::path& site) : site_(site) {}
  ~Indicator() { stop(); }
  bool show(const std::string& weight) {
    stop();
    const std::vector<std::string> argv = {QUILN_ADMIN, "scale-sim", "--settings", (site_ / "QUILN.INI").string(),
                                           "--scale", "2", "--link", (site_ / "scale2").string(), "--weights",
                                           weight};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool started = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) pid_ = -1;
    return started;
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path site_;
  pid_t pid_ = -1;
};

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
  Indicator indicator(site);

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
  // A weigh button with the indicator steady at weight: the live weight dialog, accepted once the
  // reading is taken, and the weight in the line's field.
  auto weigh = [&](const std::string& button, const std::string& caption, const std::string& weight,
                   const std::string& shown) {
    if (!indicator.show(weight)) return false;
    if (!d.moveFocusUntil([&](auto& ws) { return e2e::focusOn(ws, "push button", button); })) return false;
    d.key({"space"});
    const std::string dialog = d.window("^ค่าน้ำหนักจากเครื่องชั่ง$");
    if (dialog.empty()) return false;
    // The accept button does nothing until a steady reading has come.
    const bool accepted = d.waitFor([&] {
      const std::optional<Widget> accept = e2e::find(d.widgets(), "push button", "ยอมรับ");
      if (accept) d.press(*accept);
      return d.gone(dialog, e2e::Seconds(1));
    });
    indicator.stop();
    return accepted && shows([&](auto& ws) { return fieldText(ws, caption) == shown; });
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
      const bool first = item == "0001";
      if (!weigh("ชั่งภาชนะ", "น้ำหนักภาชนะ", first ? "9520" : "11340", first ? "9,520.000" : "11,340.000") ||
          !weigh("ชั่งน้ำหนักรวม", "น้ำหนักรวม", first ? "27950" : "31480", first ? "27,950.000" : "31,480.000"))
        return false;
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
