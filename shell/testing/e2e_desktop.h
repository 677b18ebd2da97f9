#pragma once
// The program under test on the private X server: started in a folder, its windows found by title,
// keys sent through xdotool, its accessible objects read over the accessibility bus. Every wait polls
// with a deadline; none sleeps a fixed time.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/testing/e2e_accessibility.h"
#include "shell/testing/e2e_process.h"
#include "shell/testing/e2e_xserver.h"

namespace quiln::testing::e2e {

// How long a window or text may take to show: generous, a loaded machine runs several builds.
inline constexpr Seconds kPatience{60};

// The programs the driver needs that are missing (empty when all are installed).
std::string missingTools();

class Desktop {
 public:
  // Starts the X server, a private session bus and the accessibility bus. failure() says why not.
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  const std::string& failure() const { return failure_; }

  // The program under test, run in folder with its output to folder/quiln.out.
  void start(const std::filesystem::path& folder, const std::string& program, const std::vector<std::string>& args);
  // The exit status once the program has ended within the patience; nullopt while it still runs.
  std::optional<int> waitExit(Seconds patience = kPatience);

  // A visible window whose title matches the extended regular expression; empty when none showed.
  std::string window(const std::string& title, Seconds patience = kPatience);
  // The visible windows, one "id title" a line, where the X focus is and the keyboard grabs, for
  // failure messages.
  std::string windows();
  // Whether the window has gone (closed or hidden) within the patience.
  bool gone(const std::string& window, Seconds patience = kPatience);
  void focus(const std::string& window);
  // Keys by their X names ("Tab", "alt+Thai_bobaimai"), each its own press.
  void key(const std::vector<std::string>& keys);
  void type(const std::string& text);
  // Focuses target and presses the keys until a window titled title shows: a key sent while the
  // focus is still settling is lost on a busy machine, so this tries again a few times.
  std::string pressUntil(const std::string& target, const std::string& title, const std::vector<std::string>& keys,
                         int tries = 5);
  // Presses the keys until done holds, a third of the patience for each of three tries. A Thai key
  // goes through a keycode xdotool maps for the moment and maps back; on a busy machine the program
  // may read it after that and lose it. Only for keys whose second press, after a first that did
  // arrive late, does no harm within that third of a minute.
  bool pressUntilDone(const std::vector<std::string>& keys, const std::function<bool()>& done);

  // The program's accessible objects on the screen now (an object's children beyond the first 300
  // are left out: grids expose every cell).
  std::vector<Widget> widgets();
  // Presses key (Tab) until reached accepts the screen, waiting for the focus to move after each
  // press; false when it is not reached within presses.
  bool moveFocusUntil(const std::function<bool(const std::vector<Widget>&)>& reached, int presses = 12,
                      const std::string& key = "Tab");
  // Presses a button (its default action), as a click would.
  bool press(const Widget& button);
  // The texts of the visible widgets, polled until check accepts them; false at the deadline.
  bool waitForWidgets(const std::function<bool(const std::vector<Widget>&)>& check, Seconds patience = kPatience);
  bool waitFor(const std::function<bool()>& check, Seconds patience = kPatience);

  void screenshot(const std::filesystem::path& file);

 private:
  std::string run(const std::vector<std::string>& argv, int* status = nullptr);
  XServer x_;  // first made, last gone
  std::vector<pid_t> services_;
  pid_t program_ = -1;
  std::optional<int> exit_;
  std::string focusLog_;  // the last focus changes asked for and where the focus went
  std::string sessionBus_;
  std::string a11yBus_;
  std::string failure_;
};

}  // namespace quiln::testing::e2e
