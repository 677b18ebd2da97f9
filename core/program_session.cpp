/*
 * Sets up one environment with the settings, user, functions and clock bound in, and lists or
 * closes the tables opened through it. The table helpers and the expressions share the workspace
 * of runtime_.
 */
#include "core/program_session.h"

#include "core/program_environment.h"
#include "platform/ports/clock.h"

namespace quiln::core {

// tableContext_ takes its workspace from runtime_, so runtime_ must stay declared first in the
// class.
ProgramSession::ProgramSession(Settings& settings, CurrentUser& user, platform::Ui& ui, platform::Clock& clock,
                               os::FileSystem* fileSystem)
    : runtime_(fileSystem), tableContext_{runtime_.tables(), ui, clock} {
  expr::Environment& e = runtime_.env();
  bindSettings(e, settings);
  bindCurrentUser(e, user);
  registerProgramFunctions(e);
  registerTableFunctions(e, tableContext_);
  registerVehicleFunctions(e, tableContext_, settings);
  // DATE(), TIME() and SECONDS() in expressions read the same clock as the table helpers' waiting.
  e.setClock([&clock] {
    const platform::TimeOfDay t = clock.now();
    // Seconds become whole milliseconds, rounded by the added 0.5: 1.2346 s gives 1235.
    return expr::LocalTime{clock.today(), static_cast<long>(t.seconds() * 1000.0 + 0.5)};
  });
}

std::vector<std::string> ProgramSession::openTables() {
  std::vector<std::string> lines;
  rdd::Workspace& ws = tables();
  for (int n = 1; n <= ws.highestArea(); ++n) {
    rdd::WorkArea* area = ws.existing(n);
    if (area == nullptr || !area->used()) continue;
    std::string line = std::to_string(n) + ": " + area->alias() + " " + area->path();
    // Two indexes give a line such as "1: ITEMS <path> indexes <first>, <second>"; without an
    // index the line ends at the path.
    for (size_t i = 0; i < area->indexCount(); ++i) line += (i == 0 ? " indexes " : ", ") + area->index(i)->path();
    lines.push_back(std::move(line));
  }
  return lines;
}

void ProgramSession::closeAll() {
  if (Status s = tables().closeAll(); !s) data::raiseTableError(s, "DBCLOSEALL");
}

}  // namespace quiln::core
