/*
 * Drives the program from outside in two ways: by running the admin tool and editing the site's
 * settings file, and by sending keys through a Desktop to windows found by title. A site is
 * created first; logIn then yields the main window's id, which openEntry and leave take. Failures
 * come back as an empty string, false or -1, so the calling test decides what to assert.
 */
#include "shell/testing/e2e_steps.h"

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "runtime/testing/support.h"

namespace quiln::testing::e2e {

namespace fs = std::filesystem;

std::string readOutput(const fs::path& folder) {
  // The X events the program logs run to thousands of lines; a failure needs the last of them.
  constexpr size_t kLines = 600;
  const std::string all = readAll(folder / "quiln.out");
  size_t at = all.size(), lines = 0;
  while (at > 0 && lines <= kLines)
    if (all[--at] == '\n') ++lines;
  if (lines <= kLines) return all;
  return "(" + std::to_string(std::count(all.begin(), all.begin() + long(at), '\n') + 1) + " lines before)\n" +
         all.substr(at + 1);
}

int runAdmin(const std::string& admin, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv{admin};
  argv.insert(argv.end(), args.begin(), args.end());
  int status = -1;
  std::string out = runCaptured(argv, &status);
  if (output) *output = std::move(out);
  // A tool that did not start and one killed by a signal both give -1, a value no exit code can
  // have.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path freshFolder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

bool changeSetting(const fs::path& site, const std::string& from, const std::string& to) {
  std::string ini = readAll(site / "QUILN.INI");
  const size_t at = ini.find(from);
  if (at == std::string::npos) return false;
  ini.replace(at, from.size(), to);
  // Opening truncates the file, so its whole text has to be read before this. Binary mode keeps
  // the line ends as they were.
  std::ofstream out(site / "QUILN.INI", std::ios::binary | std::ios::trunc);
  out << ini;
  return bool(out.flush());
}

std::string lastRecord(const std::string& admin, const fs::path& site, const std::string& table) {
  std::string out;
  runAdmin(admin, {"dump", site.string(), table}, &out);
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  return last;
}

bool createDemoSite(const std::string& admin, const fs::path& site, const std::string& password, std::string* output) {
  const fs::path file = site.parent_path() / "password";
  // The temporary stream is closed at the end of this statement, so the password is on disk before
  // the tool starts. The site's parent folder must already exist.
  std::ofstream(file) << password << "\n";
  return runAdmin(admin, {"create-site", "--demo", site.string(), "--password-file", file.string()}, output) == 0;
}

std::string logIn(Desktop& d, const std::string& user, const std::string& password) {
  const std::string login = d.window("ส่วนการระบุชื่อผู้ใช้โปรแกรม$");
  if (login.empty()) return {};
  d.focus(login);
  d.type(user);
  d.key({"Tab"});
  d.type(password);
  d.key({"Return"});
  const std::string main = d.window("โปรแกรมบันทึกข้อมูลการชั่งน้ำหนัก : .");
  if (!main.empty()) d.focus(main);
  return main;
}

std::string openEntry(Desktop& d, const std::string& main, const std::string& first, const std::string& second,
                      const std::string& title) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    d.focus(main);
    d.key({"alt+" + first});
    // The menu is open when its popup is mapped; then its entry's accelerator.
    const bool open = d.waitForWidgets([](const std::vector<Widget>& ws) {
      for (const Widget& w : ws)
        if (w.role == "menu" || w.role == "popup menu") return true;
      return false;
    }, Seconds(10));
    // Sent only once the menu is seen open; otherwise the key would go to whatever has the focus.
    if (open) d.key({second});
    const std::string found = d.window(title, Seconds(10));
    if (!found.empty()) return found;
    // Dismisses a menu that may still be open, so that the next attempt starts again from the main
    // window.
    d.key({"Escape"});
  }
  return {};
}

bool leave(Desktop& d, const std::string& main) {
  const std::string question = d.pressUntil(main, "^ *ออกจากโปรแกรม$", {"alt+Thai_oang"});
  if (question.empty()) return false;
  d.focus(question);
  d.key({"Return"});
  // No value means that no exit status was obtained, which counts as a failure just as a nonzero
  // status does.
  const std::optional<int> status = d.waitExit();
  return status && *status == 0;
}

}  // namespace quiln::testing::e2e
