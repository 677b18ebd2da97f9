// quiln: the program. The first argument is the settings file.
#include <optional>
#include <string>

#include "app/ui/error_dialog.h"
#include "app/ui/program.h"
#include "runtime/os/memory.h"

int main(int argc, char** argv) {
  quiln::os::keepFreedMemory();
  quiln::app::QuilnApplication app(argc, argv);
  std::optional<std::string> settingsFile;
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1) settingsFile = args.at(1).toLocal8Bit().toStdString();
  try {
    return quiln::app::MAIN(app, settingsFile);
  } catch (...) {
    // An error outside the event loop (start-up, clean-up) ends the same way.
    quiln::app::reportRuntimeError(quiln::app::errorFromCurrentException(), app.environment());
    return 1;
  }
}
