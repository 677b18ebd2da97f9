#pragma once
// Positions of records in a work area's controlling order (within its scope): the position of a
// record (the status line's "ข้อมูล 12/340", the row of a grid) and the records at a position (the
// rows a grid paints), without walking a million keys each time.
//
// Nothing is counted up front. Walks from the top keep a mark every kStride keys (its key and
// record), so a position is afterwards at most kStride steps from a mark, and the mark before a
// record is found by comparing keys. The last kStride keys are reached from the bottom instead,
// so a record near either end costs a few steps even before any mark exists; a record beyond the
// marks is placed from the index pages' key counts. Only the index is read (under a read scan),
// never a record; every call leaves the area on the record it stood on.
//
// The marks hold while the index keeps the keys it had. Records appended by any workstation whose
// keys all come last (tickets, audit lines) keep them; any other change of the record count, or a
// mark no longer where it was, forgets them and the call counts again. A key changed by another
// workstation between two marks is seen only when a walk crosses a mark that moved; the owner
// calls forget() after changing a key itself.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/status.h"

namespace quiln::ntx {
class Index;
}

namespace quiln::rdd {
class WorkArea;

class KeyPositions {
 public:
  static constexpr uint64_t kStride = 512;

  // The position (1-based) of the area's current record; 0 at the end of the table, outside the
  // scope, or when the order changed under two walks running. Without a controlling index, the
  // record number.
  Result<uint64_t> positionOf(WorkArea& area);
  // Up to n record numbers from position on (1-based); fewer near the end, none past it.
  Result<std::vector<uint32_t>> recordsFrom(WorkArea& area, uint64_t position, size_t n);
  // The keys of the order (within the scope): the index's key count, or a walk of the scope.
  Result<uint64_t> count(WorkArea& area);
  // The owner knows where its current record stands (it moved to the top, say); 0: it does not.
  void remember(WorkArea& area, uint64_t position);
  // The owner moved delta keys from record from: known still when from was the remembered record
  // and no record was added or removed, otherwise counted at the next positionOf.
  void moved(WorkArea& area, uint32_t from, int64_t delta);
  void forget();

 private:
  struct Mark {
    std::string key;
    uint32_t recno = 0;
  };
  struct Cursor;
  Status validate(WorkArea& area, ntx::Index& ix);
  Result<bool> addedAtTheEnd(WorkArea& area, ntx::Index& ix, uint64_t before, uint64_t now);
  Result<uint64_t> find(Cursor& c, const std::string& key, uint32_t recno);
  Result<uint64_t> counted(Cursor& c, const std::string& key, uint32_t recno);
  Result<bool> place(Cursor& c, uint64_t position);
  Result<bool> extendTo(Cursor& c, uint64_t upTo);
  Result<uint64_t> count(Cursor& c);
  Result<bool> toMark(Cursor& c, size_t mark);

  std::vector<Mark> marks_;  // marks_[i] stands at position i * kStride + 1
  uint64_t covered_ = 0;     // the marking walk has seen the keys up to this position
  bool complete_ = false;    // ... and the order ends there
  uint64_t records_ = 0;     // the table's record count when the marks were made
  const void* area_ = nullptr;
  std::string scope_;
  bool stale_ = false;
  // The owner's last known position (remember()); kept with the marks.
  uint32_t knownRecno_ = 0;
  uint64_t knownPosition_ = 0;
};

}  // namespace quiln::rdd
