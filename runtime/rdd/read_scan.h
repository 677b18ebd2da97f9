#pragma once
// A read-only walk over a shared area (a search, a report's scan): while a ReadScan lives, moves of
// the area (skip, seek, goTop/goBottom, goTo, reading fields) stop repeating per move the lock and
// header checks that the sharing protocol does not require of a reader.
//
// On a shared open, while the scan lives:
// - Every open index of the area keeps its read lock from one move to the next. The lock is let go
//   after kHoldLimit or kHoldKeys index operations, whichever comes first, and stays free at least
//   kHoldGap before it is taken again, so a writer on another workstation waits about kHoldLimit at
//   most (this program's writers poll often for it; an xBase program that waits in the kernel is
//   woken when it is let go). Each time the lock is taken afresh the index header is checked as
//   for any read: cached pages are kept while its change counter is unchanged and dropped when it
//   changed, and the cursor finds its key again.
// - Table records are read ahead in blocks of up to kReadAhead records while the walk stays near
//   the last block (records appended in date order come up in index order mostly one after the
//   other); a jump reads one record. Records read so far and the record count are kept too, so
//   that a walk coming back to them (a relation's code table, a missing code's end) reads nothing
//   again. All of it is dropped when the index lock is taken afresh, and never used after kHoldLimit.
// - Exclusive opens change nothing (they cache already).
//
// What a scan may miss of other workstations' changes: no more than a reader between two index
// locks would. Between two takings of the index lock no writer can change the index (it waits), so
// the walk sees one consistent tree at a time; keys and records added by others appear after the
// next taking. A record rewritten by another workstation under its record lock alone (no key
// change) may be shown as it was when its block was read, at most kHoldLimit earlier.
//
// Writes through a scanned area are refused (Invalid) while the scan lives: field writes, delete or
// recall, append, record and table locks, index creation, opening and closing, reindex, pack, zap,
// use and close. End the scan (its scope) before writing. A change pending when the scan begins is
// written first. Unlocking and commit stay allowed (there is nothing to write). A write through
// another area or workspace of this thread to the same index lets this scan's lock go first, so it
// never waits on itself; in another thread it waits like another workstation.
//
// Scans nest: an inner ReadScan of the same area changes nothing. A relation's child area is
// scanned only by a ReadScan of its own (then its seeks, as the parent moves, keep the child's index
// lock too); without one it locks per seek as usual. The scan is a C++ scope: never keep one across
// a return to the event loop, and end it before its area is destroyed.
#include <chrono>
#include <cstdint>

namespace quiln::rdd {

class WorkArea;

class ReadScan {
 public:
  static constexpr std::chrono::microseconds kHoldLimit{10000};
  static constexpr uint32_t kHoldKeys = 4096;
  static constexpr std::chrono::microseconds kHoldGap{300};
  static constexpr uint32_t kReadAhead = 64;

  explicit ReadScan(WorkArea& area);
  ~ReadScan();
  ReadScan(const ReadScan&) = delete;
  ReadScan& operator=(const ReadScan&) = delete;

 private:
  WorkArea& area_;
};

}  // namespace quiln::rdd
