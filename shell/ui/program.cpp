#include "shell/ui/program.h"

#include <sys/resource.h>

#include <QGuiApplication>
#include <QScreen>

#include "core/fonts.h"
#include "core/program_context.h"
#include "core/program_session.h"
#include "core/rights.h"
#include "core/settings.h"
#include "core/userlist_directory.h"
#include "platform/local/local_clock.h"
#include "platform/local/process_launcher.h"
#include "platform/profile/ini_file_profile.h"
#include "platform/qt/qt_sound.h"
#include "platform/qt/qt_ui.h"
#include "shell/login_session.h"
#include "shell/ui/error_dialog.h"
#include "shell/ui/login_dialog.h"
#include "shell/ui/qt_fonts.h"

namespace quiln::shell {
namespace {

// At least 100 open files for the process (the tables, their indexes and the pictures).
void requestOpenFiles() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= 100) return;
  lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? 100 : std::min<rlim_t>(100, lim.rlim_max);
  setrlimit(RLIMIT_NOFILE, &lim);
}

}  // namespace

int MAIN(QuilnApplication& app, std::optional<std::string> settingsFile) {
  // 1-4, 6: the settings, read into their variables with the derived values.
  platform::IniFileProfile profile;
  core::Settings settings;
  core::readSettings(settings, settingsFile ? std::optional<std::string_view>(*settingsFile) : std::nullopt, profile);
  // 5: no table is open yet; the handles.
  requestOpenFiles();
  // 7: the screen font.
  installFontSubstitutions();
  core::ProgramFonts fonts = core::programFonts(settings);
  const QFont OFONT0 = screenFont(fonts.OFONT0);
  QApplication::setFont(OFONT0);
  // 8: no user, no rights.
  core::CurrentUser user;

  platform::QtUi ui;
  platform::QtSound sound;
  platform::ProcessLauncher launcher;
  platform::LocalClock clock;
  // The run's services and its work areas and expressions; Error.log lists its tables and Quit
  // closes them.
  core::ProgramContext program(settings, user, ui, clock, sound);
  core::ProgramSession& session = program.session();
  const LiveSessions::Registration live = app.sessions().add(
      {[&session] { return session.openTables(); }, [&session] { session.closeAll(); }});

  // 9: the login (its look-ups leave no table open); cancelled, the program ends normally.
  {
    core::UserlistDirectory users(settings.CDRV1, session.tableContext());
    LoginSession login(users, user, ui, program.sounds());
    if (!PASSENTRY(login, OFONT0)) {
      session.closeAll();
      return 0;
    }
  }

  // 10-15: the print font descriptions are kept in `fonts`; the window makes its icon, brush and
  // cursor itself.
  MainWindowContext context{program, launcher, OFONT0, {}};
  MainWindow oWnd(context, subsystemScreens(context));
  ui.setParent(&oWnd);
  // Without a window manager (a bare X server) nothing would maximise it: take the screen first.
  if (QScreen* screen = QGuiApplication::primaryScreen()) oWnd.setGeometry(screen->availableGeometry());
  oWnd.showMaximized();
  const int status = QApplication::exec();
  // 16: the end. Each screen closed its tables; whatever an expression left open is closed here.
  ui.setParent(nullptr);
  session.closeAll();
  return status;
}

}  // namespace quiln::shell
