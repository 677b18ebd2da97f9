#pragma once
// The table access helpers every screen opens, locks and appends through: OPEN, NET_USE, REC_LOCK,
// FIL_LOCK, ADD_REC and E_SEEK, on the current work area of a workstation's Workspace.
//
// Waiting: a limit in seconds, 0 meaning none, a negative one a single attempt. Elapsed time is the
// absolute difference of two seconds-since-midnight readings, so a timed wait that crosses midnight
// ends at its next failed attempt. Only refusals for sharing (open) or for a lock held elsewhere
// (lock, append) are retried; attempts are spaced by a short sleep of the clock so a waiting
// workstation does not flood the file server. Any other fault is the program's runtime error (expr::RuntimeError).
//
// Text arguments are TIS-620 bytes, as the rest of the runtime holds them; messages are converted
// for the Ui.
#include <chrono>
#include <string>

#include "runtime/base/status.h"

namespace quiln::platform {
class Ui;
class Clock;
}  // namespace quiln::platform
namespace quiln::rdd {
class Workspace;
}

namespace quiln::data {

// What the helpers act on: one workstation session's work areas, its message boxes and its clock.
struct TableContext {
  rdd::Workspace& workspace;
  platform::Ui& ui;
  platform::Clock& clock;
  std::chrono::milliseconds retryPause{10};  // between two refused attempts
};

// Folder prefix + table, with the index named indexName in the same folder. Shows "ไม่พบแฟ้ม " or
// "ไม่สามารถเปิดแฟ้ม " + displayName, titled "ส่วนการเปิดแฟ้ม", and gives false on failure. Builds the
// index when its file is missing or the open is exclusive.
bool OPEN(TableContext& ctx, const std::string& folder, const std::string& table, const std::string& key,
          bool exclusive, const std::string& displayName, const std::string& indexName,
          const std::string& alias = {});

// Opens file (folder + name; ".DBF" added when the name has no extension) into the current work
// area, retrying sharing refusals for up to seconds.
bool NET_USE(TableContext& ctx, const std::string& file, bool exclusive, double seconds,
             const std::string& alias = {});

// Locks the current record (releasing the table's other record locks) / the whole current table.
bool REC_LOCK(TableContext& ctx, double seconds);
bool FIL_LOCK(TableContext& ctx, double seconds);

// Appends a blank record to the current table; it becomes current and locked.
bool ADD_REC(TableContext& ctx, double seconds);

// Positions the current table just after the last record whose key begins with prefix; always true.
bool E_SEEK(TableContext& ctx, const std::string& prefix);

// Releases every lock of every work area of the workspace (what OPEN does before it returns).
void releaseAllLocks(rdd::Workspace& workspace);

// The runtime error for a storage fault that no helper absorbs: a description naming the file.
[[noreturn]] void raiseTableError(const Status& status, const std::string& operation);

// raiseTableError when status failed. Inline, on a plain string: the path that succeeds builds nothing.
inline void check(const Status& status, const char* operation) {
  if (!status) raiseTableError(status, operation);
}

}  // namespace quiln::data
