#pragma once
// Positions of records in an area's index order (the status line's "ข้อมูล 12/340"), without walking
// a million keys each time: the keys are counted once, under a read scan, keeping a mark every
// kStride keys (its key, record and position); afterwards a position is at most about kStride steps
// from a mark. Tickets added at the end of the order by any workstation only extend the marks.
//
// The marks hold while the index keeps the keys it had: the count of records tells of additions,
// the walk from a mark checks the next mark on its way, and the owner forgets them after changing a
// key itself. A key changed by another workstation between two marks is seen only when a walk
// crosses a mark that no longer stands where it was.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/status.h"

namespace quiln::rdd {
class KeyExpression;
class WorkArea;
}  // namespace quiln::rdd

namespace quiln::weighing {

class KeyRanks {
 public:
  static constexpr uint64_t kStride = 512;

  KeyRanks();
  ~KeyRanks();
  // The position (1-based) of the area's current record in its controlling index, 0 at the end of
  // the table. The area stays on its record.
  Result<uint64_t> positionOf(rdd::WorkArea& area);
  void forget();

 private:
  struct Mark {
    std::string key;
    uint32_t recno = 0;
    uint64_t position = 0;
  };
  Status update(rdd::WorkArea& area, uint64_t count);
  Status walkFrom(rdd::WorkArea& area, size_t mark);
  Result<std::string> keyOf(rdd::WorkArea& area);
  Result<uint64_t> find(rdd::WorkArea& area, const std::string& key, uint32_t recno, bool& stale);

  std::vector<Mark> marks_;
  uint64_t keys_ = 0;     // keys counted when the marks were last made or extended
  uint64_t records_ = 0;  // the table's record count then
  const void* area_ = nullptr;
  std::unique_ptr<rdd::KeyExpression> keyExpr_;
};

}  // namespace quiln::weighing
