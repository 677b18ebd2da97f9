#pragma once
// The main window's menu (BUILDMENU), its button bar and the click areas of the main picture
// (MAPSEL), as plain data: the window turns them into widgets, tests read them directly.
// Texts are UTF-8.
#include <string>
#include <vector>

namespace quiln::shell {

// Everything the main window can start.
enum class Action {
  None,
  Weighing,
  Reports,
  Audit,
  Company,
  Product,
  Cartype,
  Subcon,
  RepList,
  Users,
  Vehicles,
  IndexMaintenance,
  Backup,
  Purge,
  Restore,
  SetDate,
  Settings,
  PrinterSetup,
  Font1,
  Font2,
  Font3,
  Font4,
  Font5,
  Font6,
  Calculator,
  TextEditor,
  Exit,
};

const char* actionName(Action a);  // "Weighing", ...: object names and logs

struct MenuEntry {
  std::string caption;  // with "&" before the accelerator; empty for a separator
  std::string message;  // message-bar text
  Action action = Action::None;
  int enablePosition = 0;  // the rights position that enables it (OMENU01..06); 0: always enabled
  int actionRight = 0;     // right tested when chosen (refusal box without it); 0: none
  std::string omenu;       // "OMENU01".."OMENU06" for the guarded entries
  std::vector<MenuEntry> children;

  bool separator() const { return caption.empty(); }
  bool submenu() const { return !children.empty(); }
};

// BUILDMENU's entries; ctableUtf8 is CTABLE as it was at start-up (converted to UTF-8).
std::vector<MenuEntry> BUILDMENU(const std::string& ctableUtf8);

// Whether an entry shows enabled for this rights string: its own position, and the position of
// every submenu title above it.
bool menuEntryEnabled(const std::vector<const MenuEntry*>& pathFromTop, const std::string& trustee);

struct BarButton {
  std::string picture;  // relative to the table folder, as "bitmaps\Process.bmp"
  std::string tooltip;
  std::string message;
  Action action;
  int right;  // 0: acts for every user
  bool startsGroup;
};

const std::vector<BarButton>& barButtons();

// A guarded action: run it, or show the refusal.
enum class Decision { Run, Refuse };
Decision decide(int right, const std::string& trustee);

// MAPSEL: what a left click at (row, column) of the main picture asks for, with its right.
struct ClickArea {
  Action action = Action::None;
  int right = 0;
};
ClickArea MAPSEL(int row, int column);

inline constexpr int kMainPictureWidth = 600;
inline constexpr int kMainPictureHeight = 400;
inline constexpr int kButtonSize = 34;

}  // namespace quiln::shell
