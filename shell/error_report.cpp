/*
 * Gathers what is known about a runtime error into a plain text report, writes it to disk, and
 * closes tables before the process ends. formatErrorLog only builds the text, calling the hooks in
 * ErrorEnvironment for open tables and classes; writeErrorLog stores it. LiveSessions keeps the
 * hooks of each registered session, so one call can list or close the tables of them all.
 */
#include "shell/error_report.h"

#include <sys/utsname.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace quiln::shell {
namespace {

std::string localTime(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
  return buf;
}

// The system clock can be set back, which would make the span negative; that shows as zero. Hours
// are not wrapped into days: 90061 seconds gives 25:01:01.
std::string elapsed(std::chrono::system_clock::duration d) {
  long long s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (s < 0) s = 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

// An empty list still prints its title with the text in none, so a reader can tell an empty
// section from a lost one.
void section(std::ostringstream& out, const char* title, const std::vector<std::string>& lines,
             const char* none) {
  out << title << '\n';
  if (lines.empty()) out << "   " << none << '\n';
  for (const std::string& l : lines) out << "   " << l << '\n';
}

}  // namespace

std::string systemDescription() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + ' ' + u.release + ' ' + u.version + ' ' + u.machine + " (host " +
         u.nodename + ')';
}

std::vector<std::string> memoryFigures() {
  std::vector<std::string> out;
  // Lines come out in the order of the file, not of keys. A file that cannot be opened adds
  // nothing, and with no lines at all the report says "(not available)".
  auto take = [&out](const char* file, std::initializer_list<const char*> keys, const char* prefix) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      for (const char* k : keys) {
        if (line.rfind(k, 0) == 0) out.push_back(prefix + line);
      }
    }
  };
  take("/proc/self/status", {"VmPeak:", "VmSize:", "VmRSS:", "VmHWM:"}, "process ");
  take("/proc/meminfo", {"MemTotal:", "MemAvailable:"}, "machine ");
  return out;
}

std::string formatErrorLog(const RuntimeErrorInfo& error, const ErrorEnvironment& env,
                           std::chrono::system_clock::time_point now) {
  std::ostringstream out;
  out << "Application\n===========\n";
  out << "   Path and name: " << env.programFile << '\n';
  out << "   Time from start: " << elapsed(now - env.started) << '\n';
  out << "   Error occurred at: " << localTime(now) << '\n';
  out << "   Error description: " << error.description << '\n';
  if (!error.arguments.empty()) {
    out << "   Args:\n";
    for (size_t i = 0; i < error.arguments.size(); ++i)
      out << "     [" << (i + 1) << "] = " << error.arguments[i] << '\n';
  }
  out << '\n';
  section(out, "Stack Calls\n===========", error.calls, "(no calls recorded)");
  out << '\n';
  out << "System\n======\n   " << systemDescription() << '\n' << '\n';
  // The hook may be unset, and calling an empty std::function throws, so an empty list stands in
  // for it.
  section(out, "Open tables\n===========", env.openTables ? env.openTables() : std::vector<std::string>{},
          "(none known)");
  out << '\n';
  section(out, "Classes in use\n==============",
          env.classesInUse ? env.classesInUse() : std::vector<std::string>{}, "(none known)");
  out << '\n';
  section(out, "Memory\n======", memoryFigures(), "(not available)");
  return out.str();
}

Status writeErrorLog(const std::string& path, const std::string& report) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return {ErrorCode::Io, "cannot write " + path};
  f << report;
  // Buffered text may reach the disk only at close, so a full disk can show up here first; hence
  // the second test of the stream.
  f.close();
  if (!f) return {ErrorCode::Io, "cannot write " + path};
  return {};
}

LiveSessions::Registration LiveSessions::add(Hooks hooks) {
  // Ids only count up, so a Registration going away cannot erase the hooks of a later session. It
  // keeps a pointer to this object, which must outlive it.
  const int id = next_++;
  hooks_.emplace(id, std::move(hooks));
  return Registration(this, id);
}

std::vector<std::string> LiveSessions::openTables() const {
  std::vector<std::string> lines;
  for (const auto& [id, h] : hooks_) {
    if (!h.openTables) continue;
    for (std::string& l : h.openTables()) lines.push_back(std::move(l));
  }
  return lines;
}

bool LiveSessions::closeAll() noexcept {
  bool allClosed = true;
  for (auto& [id, h] : hooks_) {
    if (!h.closeAll) continue;
    // The try sits inside the loop so that a session that throws is noted and the next one is
    // still closed.
    try {
      h.closeAll();
    } catch (...) {
      allClosed = false;
    }
  }
  return allClosed;
}

// An exception leaving a noexcept function would terminate the process, so whatever closeTables
// throws is swallowed and the exit status is still returned.
int endAfterError(const ErrorEnvironment& env) noexcept {
  if (env.closeTables) {
    try {
      env.closeTables();
    } catch (...) {
      // The error dialog has already been shown; the process ends either way.
    }
  }
  return 1;
}

}  // namespace quiln::shell
