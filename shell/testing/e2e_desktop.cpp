#include "shell/testing/e2e_desktop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace quiln::testing::e2e {

namespace {
namespace fs = std::filesystem;
const char* const kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
}  // namespace

std::string missingTools() {
  std::string missing;
  for (const char* p : {"Xvfb", "xdotool", "xdpyinfo", "xmodmap", "dbus-daemon", "import", kBusLauncher})
    if (!onPath(p)) missing += std::string(missing.empty() ? "" : ", ") + p;
  return missing;
}

Desktop::Desktop() {
  if (!x_.failure().empty()) {
    failure_ = x_.failure();
    return;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    failure_ = "pipe";
    return;
  }
  services_.push_back(spawn({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
                            -1, {fds[1]}));
  ::close(fds[1]);
  sessionBus_ = readLine(fds[0], Seconds(30));
  ::close(fds[0]);
  if (sessionBus_.empty()) {
    failure_ = "the session bus did not start";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus_.c_str(), 1);
  // The program under test: on this X server, serving its accessible objects.
  ::unsetenv("QT_QPA_PLATFORM");
  ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  ::setenv("NO_AT_BRIDGE", "0", 1);
  services_.push_back(spawn({kBusLauncher, "--launch-immediately"}, -1));

  a11yBus_ = accessibilityBusAddress(sessionBus_, Seconds(30));
  if (a11yBus_.empty()) failure_ = "the accessibility bus did not start";
}

Desktop::~Desktop() {
  if (program_ > 0 && !exit_) endGroup(program_);
  for (auto it = services_.rbegin(); it != services_.rend(); ++it) endGroup(*it);
}

void Desktop::start(const fs::path& folder, const std::string& program, const std::vector<std::string>& args) {
  const int out = ::open((folder / "quiln.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // Its output, shown when a test fails, lists the X events it received: whether a key that opened
  // nothing reached it at all (focus and key events), and how it read the keyboard map.
  ::setenv("QT_LOGGING_RULES", "qt.qpa.events=true;qt.qpa.xkeyboard=true", 1);
  program_ = spawn(argv, out);
  fs::current_path(before);
  if (out >= 0) ::close(out);
}

std::optional<int> Desktop::waitExit(Seconds patience) {
  if (exit_ || program_ <= 0) return exit_;
  waitFor([&] {
    int status = 0;
    if (::waitpid(program_, &status, WNOHANG) != program_) return false;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }, patience);
  return exit_;
}

std::string Desktop::run(const std::vector<std::string>& argv, int* status) { return runCaptured(argv, status); }

bool Desktop::waitFor(const std::function<bool()>& check, Seconds patience) { return waitUntil(check, patience); }

std::string Desktop::window(const std::string& title, Seconds patience) {
  std::string id;
  waitFor([&] {
    // Only a line of digits is a window: a window that goes while xdotool looks makes it print an X
    // error (its output comes mixed with its errors here), and focusing that text sends the keys nowhere.
    std::istringstream lines(run({"xdotool", "search", "--onlyvisible", "--name", title}));
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
        id = line;
        return true;
      }
    return false;
  }, patience);
  return id;
}

std::string Desktop::windows() {
  std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--name", "."}));
  std::string id, out;
  while (std::getline(ids, id)) out += id + " " + run({"xdotool", "getwindowname", id});
  // Where the keys go: a key that opens nothing is told apart from one that never arrived.
  out += "focus: " + run({"xdotool", "getwindowfocus", "-f"});
  // And who holds the keyboard.
  return out + "focus asked for:\n" + focusLog_ + "X server: " + x_.grabs();
}

bool Desktop::gone(const std::string& window, Seconds patience) {
  return waitFor([&] {
    const std::string out = run({"xdotool", "search", "--onlyvisible", "--name", "."});
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
      if (line == window) return false;
    return true;
  }, patience);
}

void Desktop::focus(const std::string& window) {
  // The pointer goes in too: with no window manager, a focus that falls back to the root window
  // (a dialog of the program closed) sends the keys to the window under the pointer.
  run({"xdotool", "mousemove", "--window", window, "2", "2"});
  int status = 0;
  std::string said = run({"xdotool", "windowactivate", "--sync", window}, &status);
  if (status != 0) said = run({"xdotool", "windowfocus", "--sync", window}, &status);
  // Kept for a failure's message: where the focus went, and what xdotool said when it did not.
  const std::string now = run({"xdotool", "getwindowfocus", "-f"});
  std::string entry = "  " + window + " -> " + now;
  if (status != 0) entry += "    (" + std::to_string(status) + ") " + said;
  focusLog_ += entry;
  constexpr size_t kKept = 4000;
  if (focusLog_.size() > kKept) focusLog_.erase(0, focusLog_.find('\n', focusLog_.size() - kKept) + 1);
}

void Desktop::key(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) run({"xdotool", "key", k});
}

void Desktop::type(const std::string& text) { run({"xdotool", "type", "--delay", "30", text}); }

std::string Desktop::pressUntil(const std::string& target, const std::string& title, const std::vector<std::string>& keys,
                                int tries) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    focus(target);
    key(keys);
    const std::string found = window(title, kPatience / tries);
    if (!found.empty()) return found;
  }
  return {};
}

bool Desktop::pressUntilDone(const std::vector<std::string>& keys, const std::function<bool()>& done) {
  constexpr int kTries = 3;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    key(keys);
    if (waitFor(done, kPatience / kTries)) return true;
  }
  return false;
}

std::vector<Widget> Desktop::widgets() { return accessibleWidgets(a11yBus_); }

bool Desktop::moveFocusUntil(const std::function<bool(const std::vector<Widget>&)>& reached, int presses,
                             const std::string& keyName) {
  // The innermost focused object: windows and the application carry the state too.
  auto focusPath = [](const std::vector<Widget>& ws) {
    std::string path;
    for (const Widget& w : ws)
      if (w.focused && w.role != "frame" && w.role != "dialog" && w.role != "application") path = w.path;
    return path;
  };
  for (int i = 0;; ++i) {
    const std::vector<Widget> now = widgets();
    if (reached(now)) return true;
    if (i == presses) return false;
    const std::string was = focusPath(now);
    key({keyName});
    waitForWidgets([&](const std::vector<Widget>& later) { return focusPath(later) != was; }, Seconds(10));
  }
}

bool Desktop::press(const Widget& button) { return doDefaultAction(a11yBus_, button); }

bool Desktop::waitForWidgets(const std::function<bool(const std::vector<Widget>&)>& check, Seconds patience) {
  return waitFor([&] { return check(widgets()); }, patience);
}

void Desktop::screenshot(const fs::path& file) { run({"import", "-window", "root", file.string()}); }

}  // namespace quiln::testing::e2e
