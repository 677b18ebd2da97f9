#include "app/ui/program.h"

#include <sys/resource.h>

#include <QGuiApplication>
#include <QScreen>

#include "app/event_sounds.h"
#include "app/fonts.h"
#include "app/login_session.h"
#include "app/program_environment.h"
#include "app/program_session.h"
#include "app/rights.h"
#include "app/settings.h"
#include "app/ui/error_dialog.h"
#include "app/ui/login_dialog.h"
#include "app/ui/qt_fonts.h"
#include "app/userlist_directory.h"
#include "platform/local/local_clock.h"
#include "platform/local/process_launcher.h"
#include "platform/profile/ini_file_profile.h"
#include "platform/qt/qt_sound.h"
#include "platform/qt/qt_ui.h"

namespace quiln::app {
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
  Settings settings;
  readSettings(settings, settingsFile ? std::optional<std::string_view>(*settingsFile) : std::nullopt, profile);
  // 5: no table is open yet; the handles.
  requestOpenFiles();
  // 7: the screen font.
  installFontSubstitutions();
  ProgramFonts fonts = programFonts(settings);
  const QFont OFONT0 = screenFont(fonts.OFONT0);
  QApplication::setFont(OFONT0);
  // 8: no user, no rights.
  CurrentUser user;

  platform::QtUi ui;
  platform::QtSound sound;
  platform::ProcessLauncher launcher;
  platform::LocalClock clock;
  EventSounds sounds(settings, sound);
  // The run's work areas and expressions; Error.log lists its tables and Quit closes them.
  ProgramSession session(settings, user, ui, clock);
  registerSoundFunctions(session.env(), sounds);
  const LiveSessions::Registration live = app.sessions().add(
      {[&session] { return session.openTables(); }, [&session] { session.closeAll(); }});

  // 9: the login (its look-ups leave no table open); cancelled, the program ends normally.
  {
    UserlistDirectory users(settings.CDRV1, session.tableContext());
    LoginSession login(users, user, ui, sounds);
    if (!PASSENTRY(login, OFONT0)) {
      session.closeAll();
      return 0;
    }
  }

  // 10-15: the print font descriptions are kept in `fonts`; the window makes its icon, brush and
  // cursor itself.
  MainWindowContext context{settings, user, ui, launcher, sounds, OFONT0, {}, &session};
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

}  // namespace quiln::app
