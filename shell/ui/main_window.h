#pragma once
// The main window: menu (BUILDMENU), button bar, main picture with its click areas (MAPSEL), the
// credit label and the message bar. Every entry and button opens one modal screen; screens not
// registered yet answer with PWA's box.
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

#include "shell/menu.h"

class QLabel;
class QAction;

namespace quiln::platform {
class Ui;
class Launcher;
class WaitIndicator;
}  // namespace quiln::platform

namespace quiln::core {
class ProgramContext;
}

namespace quiln::shell {

struct ProgramSearch;

// What the main window needs, passed in rather than reached through globals.
struct MainWindowContext {
  // The run's services; the screens open their tables through its session.
  core::ProgramContext& program;
  platform::Launcher& launcher;
  QFont screenFont;
  std::function<ProgramSearch()> programSearch;  // the real PATH and environment by default
};

// A screen of another subsystem, run modally with the main window as parent.
using ScreenHandler = std::function<void(QWidget* parent)>;

// The standing text of the message bar and the credit after " ออกแบบและพัฒนาโดย    ".
extern const char* const kMakerBanner;
extern const char* const kDeveloperCredit;

// PWA: the box for a function that is not ready.
void PWA(platform::Ui& ui);

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(MainWindowContext context, std::map<Action, ScreenHandler> screens);
  ~MainWindow() override;

  // Sets OMENU01..OMENU06 enabled from a rights string (also used when the user's own rights change).
  void applyRights(const std::string& trustee);
  QAction* guardedEntry(int position) const;  // OMENU0n

  // The button, menu or click area asked for an action guarded by right (0: none).
  void run(Action action, int right);
  // MAPSEL on the main picture.
  void pictureClicked(int row, int column);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenu();
  void buildButtonBar();
  void buildCentre();
  void buildMessageBar();
  void placeCentre();
  void tick();

  MainWindowContext ctx_;
  std::map<Action, ScreenHandler> screens_;
  std::map<int, QAction*> guarded_;
  QWidget* centre_ = nullptr;
  QLabel* picture_ = nullptr;
  QLabel* credit_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* clock_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* keyboard_ = nullptr;
  bool insertMode_ = true;
  bool shownOnce_ = false;
  bool closing_ = false;
  std::unique_ptr<platform::WaitIndicator> waits_;  // busy cursor and message while a table waits
};

}  // namespace quiln::shell
