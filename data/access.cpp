/*
 * Opens tables and takes locks on a workstation's current work area, waiting when another
 * workstation is in the way. NET_USE, REC_LOCK, FIL_LOCK and ADD_REC hand one attempt to a shared
 * retry loop, which returns false when time runs out and raises a runtime error for other faults.
 * OPEN builds on NET_USE: it picks the work area, shows a message on failure and attaches the
 * index. The lock, append and seek helpers act on whatever area is current, so a table must be
 * open there first.
 */
#include "data/access.h"

#include <cmath>
#include <functional>
#include <optional>

#include "platform/ports/clock.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/expr/error.h"
#include "runtime/os/path.h"
#include "runtime/os/wait.h"
#include "runtime/rdd/workarea.h"
#include "runtime/xbase/table_error.h"

namespace quiln::data {

namespace {

QString openingTitle() { return QString::fromUtf8("ส่วนการเปิดแฟ้ม"); }

// The prefix is a UTF-8 literal but the name arrives as TIS-620 bytes, so each is converted in its
// own way before they are joined.
QString message(const char* utf8Prefix, const std::string& displayName) {
  return QString::fromUtf8(utf8Prefix) + platform::fromTis620(displayName);
}

// The waiting rule shared by every helper: one attempt, then more while the limit allows.
// attempt gives Ok, the refusal to retry (retryOn), or any other fault, which is raised.
bool retry(TableContext& ctx, double seconds, ErrorCode retryOn, const std::string& operation,
           const std::string& what, const std::function<Status()>& attempt) {
  // Read before the first attempt, so time spent inside the attempts counts towards the limit too.
  const double start = ctx.clock.secondsSinceMidnight();
  std::optional<os::WaitNotice> notice;  // from the first refusal: the window shows the wait
  for (;;) {
    Status s = attempt();
    if (s) return true;
    if (s.code() != retryOn) raiseTableError(s, operation);
    if (seconds < 0) return false;  // a negative limit: one attempt only
    // With a limit of 10 and a start at 100, a refusal at 109.9 is tried again and one at 110
    // gives up. Started at 86395 and read at 3 after midnight, the difference is 86392, so the
    // wait ends there. A limit of 0 skips this test and goes on until the attempt succeeds or
    // fails otherwise.
    if (seconds > 0 && seconds - std::fabs(ctx.clock.secondsSinceMidnight() - start) <= 0) return false;
    if (!notice) notice.emplace(what);
    notice->tick();
    if (ctx.retryPause.count() > 0) ctx.clock.sleep(ctx.retryPause);
  }
}

// Stops a helper before it touches an area with no table open; the operation name goes into the
// error.
rdd::WorkArea& usedCurrent(TableContext& ctx, const char* operation) {
  rdd::WorkArea& area = ctx.workspace.current();
  if (!area.used())
    throw expr::RuntimeError(expr::GenCode::NoTable, 2001, operation, {}, "DBCMD");
  return area;
}

// A dot counts only after the last separator: "C:\data.v1\Userlist" has no extension,
// "Userlist.DBF" has one.
bool hasExtension(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  const size_t dot = file.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

}  // namespace

void raiseTableError(const Status& status, const std::string& operation) {
  xbase::raiseTableError(status, operation);
}

void releaseAllLocks(rdd::Workspace& workspace) {
  // Only the areas made so far: asking for one by number would make it.
  for (int n = 1; n <= workspace.highestArea(); ++n) {
    rdd::WorkArea* area = workspace.existing(n);
    if (area == nullptr || !area->used()) continue;
    check(area->unlockAll(), "DBUNLOCKALL");
  }
}

// Uses the current area, so the caller selects one beforehand. False means only that sharing
// refusals lasted to the limit; any other fault raises.
bool NET_USE(TableContext& ctx, const std::string& file, bool exclusive, double seconds, const std::string& alias) {
  const std::string path = ctx.workspace.fileSystem().resolveNoCase(os::nativePath(hasExtension(file) ? file : file + ".DBF"));
  rdd::WorkArea& area = ctx.workspace.current();
  rdd::OpenOptions options;
  options.exclusive = exclusive;
  return retry(ctx, seconds, ErrorCode::Sharing, "USE", path, [&] { return area.use(path, alias, options); });
}

bool OPEN(TableContext& ctx, const std::string& folder, const std::string& table, const std::string& key,
          bool exclusive, const std::string& displayName, const std::string& indexName, const std::string& alias) {
  const std::string tableFile = ctx.workspace.fileSystem().resolveNoCase(os::nativePath(folder + table + ".DBF"));
  // Tested before any area is selected, so a missing file gets its own message and leaves the
  // current area as it was; NET_USE would raise any fault that is not a sharing refusal.
  if (!ctx.workspace.fileSystem().exists(tableFile)) {
    ctx.ui.information(message("ไม่พบแฟ้ม ", displayName), openingTitle());
    releaseAllLocks(ctx.workspace);
    return false;
  }
  // A table already open under this name is opened again in its own area; otherwise select(0), by
  // xBase custom, asks for an unused one.
  if (rdd::WorkArea* same = ctx.workspace.find(table)) {
    (void)ctx.workspace.select(same->number());
  } else {
    (void)ctx.workspace.select(0);
  }
  if (!NET_USE(ctx, folder + table, exclusive, 10, alias.empty() ? table : alias)) {
    ctx.ui.information(message("ไม่สามารถเปิดแฟ้ม ", displayName), openingTitle());
    releaseAllLocks(ctx.workspace);
    return false;
  }
  rdd::WorkArea& area = ctx.workspace.current();
  const std::string indexFile = ctx.workspace.fileSystem().resolveNoCase(os::nativePath(folder + indexName + ".NTX"));
  // An exclusive open makes the index anew from key even when the file exists. A shared open of an
  // existing index never looks at key, so a changed key expression has no effect there.
  Status s = (exclusive || !ctx.workspace.fileSystem().exists(indexFile)) ? area.createIndex(indexFile, key)
                                                                          : area.openIndex(indexFile);
  if (!s) raiseTableError(s, "DBSETINDEX");
  // This covers every area, not just the new one: a lock held on another table is lost by calling
  // OPEN, so open all tables before locking.
  releaseAllLocks(ctx.workspace);
  return true;
}

bool REC_LOCK(TableContext& ctx, double seconds) {
  rdd::WorkArea& area = usedCurrent(ctx, "RLOCK");
  // No current record (end of file): nothing to lock, and waiting would never end.
  if (area.eof()) return false;
  return retry(ctx, seconds, ErrorCode::Locked, "RLOCK", area.path(), [&] { return area.lockRecord(); });
}

// Unlike REC_LOCK this needs no current record, so it also works at end of file.
bool FIL_LOCK(TableContext& ctx, double seconds) {
  rdd::WorkArea& area = usedCurrent(ctx, "FLOCK");
  return retry(ctx, seconds, ErrorCode::Locked, "FLOCK", area.path(), [&] { return area.lockFile(); });
}

bool ADD_REC(TableContext& ctx, double seconds) {
  rdd::WorkArea& area = usedCurrent(ctx, "APPEND");
  return retry(ctx, seconds, ErrorCode::Locked, "APPEND", area.path(), [&] { return area.append(); });
}

bool E_SEEK(TableContext& ctx, const std::string& prefix) {
  rdd::WorkArea& area = usedCurrent(ctx, "DBSEEK");
  // Every key begins with an empty prefix, so the place after the last match is one step past the
  // last record in index order.
  if (prefix.empty()) {
    check(area.goBottom(), "DBGOBOTTOM");
    check(area.skip(1), "DBSKIP");
    return true;
  }
  std::string next = prefix;
  // Raising the last byte gives the first key beyond the group: "AB12" becomes "AB13". Going
  // through unsigned char keeps Thai bytes above 0x7F from being treated as negative.
  next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
  // The soft seek stops at the first key not below next when there is no exact match, so a miss is
  // a normal result and only a failed status raises.
  auto found = area.seek(next, true);
  if (!found) raiseTableError(found.status(), "DBSEEK");
  return true;
}

}  // namespace quiln::data
