// quiln: the program. The first argument is the settings file.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/os/memory.h"
#include "shell/ui/error_dialog.h"
#include "shell/ui/program.h"

int main(int argc, char** argv) {
  // Answered before any window system is asked for: they work without a display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--version") {
      std::printf("quiln %s\n", QUILN_VERSION);
      return 0;
    }
    if (a == "--help" || a == "-h") {
      std::printf(
          "Usage: quiln [SETTINGS-FILE]\n"
          "The desktop program of a weighbridge station: weighing tickets, their printing, reports,\n"
          "code tables, users and rights, an audit trail and backups, on a folder of dBASE tables.\n\n"
          "SETTINGS-FILE  the site's settings (default: QUILN.INI in the working folder)\n"
          "--help         this text\n"
          "--version      the version\n\n"
          "quiln-admin (see quiln-admin help) makes and checks sites and runs the backups.\n");
      return 0;
    }
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr, "quiln: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are empty)\n");
    return 1;
  }
  quiln::os::keepFreedMemory();
  quiln::shell::QuilnApplication app(argc, argv);
  std::optional<std::string> settingsFile;
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1) settingsFile = args.at(1).toLocal8Bit().toStdString();
  try {
    return quiln::shell::MAIN(app, settingsFile);
  } catch (...) {
    // An error outside the event loop (start-up, clean-up) ends the same way.
    quiln::shell::reportRuntimeError(quiln::shell::errorFromCurrentException(), app.environment());
    return 1;
  }
}
