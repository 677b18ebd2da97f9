#pragma once
// A read-only walk over a shared area (a search, a report's scan): while a ReadScan lives, moves of
// the area (skip, seek, goTop/goBottom, goTo, reading fields) stop repeating per move the lock and
// header checks that the sharing protocol does not require of a reader.
//
// What the scan does on a shared open:
// - It keeps the controlling index's read lock across moves, and releases and retakes it at bounded
//   intervals (kHoldLimit of time, or kHoldKeys keys moved over, whichever comes first), so that
//   writers on other workstations wait at most about that long. At each retake the index header's
//   change counter is compared: cached index pages are reused while it is unchanged, dropped when
//   it changed (the cursor then finds its key again, as after any other workstation's change).
// - It reads table records ahead in blocks (kReadAhead records): records appended in date order are
//   read in index order mostly sequentially. A block read is dropped at each retake of the index lock.
// - Exclusive opens: nothing to do (they cache already).
//
// What a scan may miss of other workstations' changes: only what a reader between two index locks
// would miss. Between two retakes the walk sees the index as it was when the lock was taken (no
// writer can change it meanwhile: they wait for the lock). Record contents come from a block read
// after the current index lock was taken, so a record rewritten by another workstation under a
// record lock alone (no key change) may show its contents as of that block read, at most one hold
// interval old; the record lock protocol never promised a reader more. Records appended by others
// appear after the next retake.
//
// Writes through a scanned area are refused (Invalid) while the scan lives: put, setDeleted, append,
// lock and unlock, commit of a change, pack/zap/reindex, index creation and opening, close and use.
// End the scan (its scope) before writing. A change already pending when the scan starts is written
// first (the constructor commits it).
//
// Scans nest: an inner ReadScan on the same area is a no-op while the outer one holds. A related
// child area may carry a scan of its own; a child without one seeks as usual (lock per seek) when
// the parent moves. The scan is a C++ scope: never keep one across a return to the event loop.
#include <chrono>
#include <cstdint>

namespace quiln::rdd {

class WorkArea;

class ReadScan {
 public:
  static constexpr std::chrono::milliseconds kHoldLimit{5};
  static constexpr uint32_t kHoldKeys = 2048;
  static constexpr uint32_t kReadAhead = 64;

  explicit ReadScan(WorkArea& area);
  ~ReadScan();
  ReadScan(const ReadScan&) = delete;
  ReadScan& operator=(const ReadScan&) = delete;

 private:
  WorkArea& area_;
  bool outer_ = false;  // this scan began the area's scan (not nested)
};

}  // namespace quiln::rdd
