#pragma once
// The runtime of one run of the program: the workstation's work areas and expression environment
// (one xbase::Session) with the settings, the current user, the system's functions and the table
// helpers bound in. One per run, not per screen: screens open the tables they need through it and
// close them all when they end, and their own variables come and go in its environment while they
// live. The main window holds no table open.
#include <string>
#include <vector>

#include "data/access.h"
#include "runtime/xbase/session.h"

namespace quiln::platform {
class Ui;
class Clock;
}  // namespace quiln::platform

namespace quiln::core {

struct Settings;
struct CurrentUser;

class ProgramSession {
 public:
  // Every reference must outlive the session; expressions read and assign the settings and the
  // current user in place.
  ProgramSession(Settings& settings, CurrentUser& user, platform::Ui& ui, platform::Clock& clock,
                 os::FileSystem* fileSystem = nullptr);
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  xbase::Session& runtime() { return runtime_; }
  rdd::Workspace& tables() { return runtime_.tables(); }
  expr::Environment& env() { return runtime_.env(); }
  // What OPEN, REC_LOCK and the other helpers act on.
  data::TableContext& tableContext() { return tableContext_; }

  // One line per open table, for Error.log: area, alias, file and its indexes.
  std::vector<std::string> openTables();
  // Closes every table, writing changed records; a close that fails is the runtime error, raised
  // after the others have been closed.
  void closeAll();

 private:
  xbase::Session runtime_;
  data::TableContext tableContext_;
};

}  // namespace quiln::core
