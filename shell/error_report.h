#pragma once
// An unexpected runtime error as the error dialog shows it, and the report written to
// "Error.log" in the working folder.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/base/status.h"

namespace quiln::shell {

struct RuntimeErrorInfo {
  std::string description;             // UTF-8
  std::vector<std::string> arguments;  // the operands of the failing operation, as text
  std::vector<std::string> calls;      // innermost first
  bool canQuit = true;
  bool canRetry = false;
  bool canDefault = false;
};

// What the process knows about itself when an error arrives; filled by the program, the lists
// by whoever knows them (open tables come from the table runtime once it reports them).
struct ErrorEnvironment {
  std::string programFile;
  std::chrono::system_clock::time_point started;
  std::function<std::vector<std::string>()> openTables;  // one line per table: alias, file, indexes, relations
  std::function<std::vector<std::string>()> classesInUse;
  // Run by Quit before the process ends, so records held back for writing reach the disk.
  std::function<void()> closeTables;
};

// The table sessions alive in the process: their open tables for the report, and their closing
// when Quit ends the process (which unwinds nothing, so no destructor would close them).
class LiveSessions {
 public:
  struct Hooks {
    std::function<std::vector<std::string>()> openTables;
    std::function<void()> closeAll;
  };

  // Keeps a session registered for its own lifetime.
  class Registration {
   public:
    Registration(LiveSessions* owner, int id) : owner_(owner), id_(id) {}
    Registration(Registration&& o) noexcept : owner_(o.owner_), id_(o.id_) { o.owner_ = nullptr; }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    Registration& operator=(Registration&&) = delete;
    ~Registration() {
      if (owner_) owner_->hooks_.erase(id_);
    }

   private:
    LiveSessions* owner_;
    int id_;
  };

  [[nodiscard]] Registration add(Hooks hooks);
  size_t size() const { return hooks_.size(); }
  std::vector<std::string> openTables() const;
  // Closes every session's tables. One that throws does not keep the others open; gives false
  // when any did.
  bool closeAll() noexcept;

 private:
  std::map<int, Hooks> hooks_;
  int next_ = 0;
};

// What Quit does before the process ends: the tables closed (a failure there cannot be reported
// any more and does not stop the end) and the exit status, never 0.
int endAfterError(const ErrorEnvironment& env) noexcept;

// The report: program file, time since start, time of the error, description and arguments,
// calls, system, open tables, classes in use, memory figures.
std::string formatErrorLog(const RuntimeErrorInfo& error, const ErrorEnvironment& env,
                           std::chrono::system_clock::time_point now);

// Kernel, machine and host, from uname.
std::string systemDescription();
// Lines such as "VmRSS: 1234 kB" for this process and the machine, from /proc.
std::vector<std::string> memoryFigures();

// Writes the report to the file (replacing an older report).
Status writeErrorLog(const std::string& path, const std::string& report);

}  // namespace quiln::shell
