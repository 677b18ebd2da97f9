#pragma once
// The end-to-end driver: the real program on a private X server (Xvfb), keys through xdotool, and what
// the screen shows read back through the accessibility bus (AT-SPI, which Qt serves when asked), so
// that a test asserts on the texts a user sees. Every wait polls with a deadline; none sleeps a fixed
// time. Test-only: links QtDBus.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quiln::testing::e2e {

using Seconds = std::chrono::duration<double>;

// How long a window or text may take to show: generous, a loaded machine runs several builds.
inline constexpr Seconds kPatience{60};

// The programs the driver needs that are missing (empty when all are installed).
std::string missingTools();

// One accessible object of the program: its role ("text", "label", "push button", "dialog", ...),
// its accessible name and, for text objects, its text. Depth-first order, which is the order the
// widgets were made in.
struct Widget {
  std::string role;
  std::string name;
  std::string text;
  std::string description;  // a tool tip, for buttons that show only a picture
  int depth = 0;
  bool focused = false;
  bool selected = false;  // a grid's cell in the chosen row
  std::string service, path;  // where the object answers on the accessibility bus
};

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
  bool mapThaiKeys();
  std::string run(const std::vector<std::string>& argv, int* status = nullptr);
  std::vector<pid_t> services_;
  pid_t program_ = -1;
  std::optional<int> exit_;
  std::filesystem::path cookie_;  // the X server's Xauthority file
  std::filesystem::path serverLog_;  // what the X server writes
  std::string display_;
  std::string sessionBus_;
  std::string a11yBus_;
  std::string failure_;
};

// Whether some widget's text or name, blanks at either end cut, equals text.
bool showsText(const std::vector<Widget>& widgets, const std::string& text);
// The text of the text widget that follows the one showing text (a code field's name field beside it).
std::optional<std::string> textAfter(const std::vector<Widget>& widgets, const std::string& text);
// The first widget of that role whose name or description is label.
std::optional<Widget> find(const std::vector<Widget>& widgets, const std::string& role, const std::string& label);
// The first text widget after the label widget named label (the field a caption stands before).
std::optional<Widget> fieldAfter(const std::vector<Widget>& widgets, const std::string& label);
// Whether the widget of that role with the focus has that name or description.
bool focusOn(const std::vector<Widget>& widgets, const std::string& role, const std::string& label);
// The widget of that role ("text", "push button") that has the keyboard focus.
std::optional<Widget> focused(const std::vector<Widget>& widgets, const std::string& role);
// Everything, one widget a line, for failure messages.
std::string describe(const std::vector<Widget>& widgets);

// quiln-admin with its arguments; its output (both streams) in *output.
int runAdmin(const std::string& admin, const std::vector<std::string>& args, std::string* output = nullptr);
// A folder of the temporary folder named name and the process id, emptied.
std::filesystem::path freshFolder(const std::string& name);
// The site's QUILN.INI with its first from replaced by to; false when from is not there.
bool changeSetting(const std::filesystem::path& site, const std::string& from, const std::string& to);
// The last record of a table as quiln-admin dumps it.
std::string lastRecord(const std::string& admin, const std::filesystem::path& site, const std::string& table);
// A fresh demo site made by the real quiln-admin, its administrator's password set to password.
bool createDemoSite(const std::string& admin, const std::filesystem::path& site, const std::string& password,
                    std::string* output);

// The login dialog answered; the main window's id, empty when it did not show.
std::string logIn(Desktop& desktop, const std::string& user, const std::string& password);
// Opens a menu entry by its accelerators (alt+first, then second) and waits for the window titled title.
std::string openEntry(Desktop& desktop, const std::string& main, const std::string& first, const std::string& second,
                      const std::string& title);
// "ออกจากโปรแกรม" by its accelerator, the question answered; whether the program then ended with 0.
bool leave(Desktop& desktop, const std::string& main);

// What the program wrote to its output (folder/quiln.out), for failure messages.
std::string readOutput(const std::filesystem::path& folder);

// The steps of a run, for the assertion at the end: each step seen is appended.
struct Steps {
  std::string seen;
  void operator()(const std::string& step) { seen += step + "\n"; }
};

}  // namespace quiln::testing::e2e
