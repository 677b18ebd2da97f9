#include "runtime/rdd/key_positions.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "runtime/ntx/ntx.h"
#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/workarea.h"

namespace quiln::rdd {

namespace {

// Index order: the key, then the record number.
bool before(const std::string& k1, uint32_t r1, const std::string& k2, uint32_t r2) {
  if (int c = k1.compare(k2); c != 0) return c < 0;
  return r1 < r2;
}

ntx::Index* controlling(WorkArea& area) {
  return area.order() > 0 ? area.index(size_t(area.order() - 1)) : nullptr;
}

// Runs work on the area's index under a read scan, then puts the area back on its record (the
// index cursor moved; the record, its relations and the area's own cursor follow the record).
Status keepingRecord(WorkArea& area, const std::function<Status()>& work) {
  const bool eof = area.eof();
  const uint32_t recno = area.recno();
  Status s;
  {
    ReadScan scan(area);
    s = work();
  }
  Status back = eof ? area.goBottom() : area.goTo(recno);
  if (back && eof && !area.eof()) back = area.skip(1);
  return s ? back : s;
}

}  // namespace

// The index cursor within the area's scope.
struct KeyPositions::Cursor {
  ntx::Index& ix;
  const std::optional<std::string>& scope;

  Status top() { return scope ? ix.seek(*scope, true).status() : ix.goTop(); }
  Status bottom() { return scope ? ix.seek(*scope, false, true).status() : ix.goBottom(); }
  bool inside() const {
    return !ix.eof() && !ix.bof() && ix.currentRecno() != 0 &&
           (!scope || ix.currentKey().compare(0, scope->size(), *scope) == 0);
  }
  // The place in the whole order (index pages' counts) of the scope's first key: 1 without a
  // scope, 0 for an empty one.
  Result<uint64_t> firstNumber() {
    if (!scope) return uint64_t(1);
    if (Status s = top(); !s) return s;
    if (!inside()) return uint64_t(0);
    return ix.keyNumber(ix.currentKey(), ix.currentRecno());
  }
};

void KeyPositions::forget() {
  marks_.clear();
  covered_ = 0;
  complete_ = false;
  knownRecno_ = 0;
  knownPosition_ = 0;
}

Result<bool> KeyPositions::addedAtTheEnd(WorkArea& area, ntx::Index& ix, uint64_t before, uint64_t now) {
  // Appended records have numbers above the old count: when the last keys of the order are all
  // theirs, every key before them kept its position.
  constexpr uint64_t kFewAdded = 256;
  if (area.scope() || now < before || now - before > kFewAdded) return false;
  if (Status s = ix.goBottom(); !s) return s;
  for (uint64_t i = before; i < now; ++i) {
    if (ix.eof() || ix.bof() || ix.currentRecno() <= before) return false;
    if (Status s = ix.skip(-1); !s) return s;
  }
  return true;
}

Status KeyPositions::validate(WorkArea& area, ntx::Index& ix) {
  const std::string scope = area.scope().value_or(std::string());
  if (&area != area_ || scope != scope_) {
    forget();
    area_ = &area;
    scope_ = scope;
  }
  auto count = area.recordCount();
  if (!count) return count.status();
  if (*count == records_) return {};
  if (!marks_.empty() || knownRecno_ != 0) {
    auto atEnd = addedAtTheEnd(area, ix, records_, *count);
    if (!atEnd) return atEnd.status();
    if (*atEnd) {
      complete_ = false;
    } else {
      forget();
    }
  }
  records_ = *count;
  return {};
}

Result<bool> KeyPositions::toMark(Cursor& c, size_t mark) {
  auto at = c.ix.gotoKey(marks_[mark].key, marks_[mark].recno);
  if (!at) return at.status();
  if (!*at) stale_ = true;
  return *at;
}

// Walks on from the last mark (or the top), making marks, until position upTo; false when the order
// ended first.
Result<bool> KeyPositions::extendTo(Cursor& c, uint64_t upTo) {
  uint64_t position = 1;
  if (marks_.empty()) {
    if (Status s = c.top(); !s) return s;
  } else {
    auto at = toMark(c, marks_.size() - 1);
    if (!at || !*at) return at;
    position = (marks_.size() - 1) * kStride + 1;
  }
  for (;; ++position) {
    if (!c.inside()) {
      complete_ = true;
      covered_ = position - 1;
      return false;
    }
    if ((position - 1) % kStride == 0 && (position - 1) / kStride == marks_.size())
      marks_.push_back({c.ix.currentKey(), c.ix.currentRecno()});
    covered_ = std::max(covered_, position);
    if (position == upTo) return true;
    if (Status s = c.ix.skip(1); !s) return s;
  }
}

Result<uint64_t> KeyPositions::find(Cursor& c, const std::string& key, uint32_t recno) {
  const auto next = std::upper_bound(marks_.begin(), marks_.end(), 0, [&](int, const Mark& m) {
    return before(key, recno, m.key, m.recno);
  });
  const size_t following = size_t(next - marks_.begin());
  if (following == 0 && !marks_.empty()) {  // before the first key: the order changed
    stale_ = true;
    return uint64_t(0);
  }
  if (following > 0 && (following < marks_.size() || complete_)) {
    auto at = toMark(c, following - 1);
    if (!at || !*at) return at ? Result<uint64_t>(uint64_t(0)) : Result<uint64_t>(at.status());
    const uint64_t first = (following - 1) * kStride + 1;
    for (uint64_t position = first; position < first + kStride && c.inside(); ++position) {
      if (c.ix.currentRecno() == recno) return position;
      if (Status s = c.ix.skip(1); !s) return s;
    }
    stale_ = true;
    return uint64_t(0);
  }
  // Past the marks: the last keys from the bottom, else the marks made on to the record.
  auto keys = count(c);
  if (!keys) return keys;
  if (Status s = c.bottom(); !s) return s;
  for (uint64_t back = 0; back < kStride && back < *keys && c.inside(); ++back) {
    if (c.ix.currentRecno() == recno) return *keys - back;
    if (Status s = c.ix.skip(-1); !s) return s;
  }
  return counted(c, key, recno);
}

// The place from the index pages' key counts: a read of the index file in large blocks, where a
// walk from the top would step through every key before the record.
Result<uint64_t> KeyPositions::counted(Cursor& c, const std::string& key, uint32_t recno) {
  auto number = c.ix.keyNumber(key, recno);
  if (!number) return number;
  if (*number == 0) {
    stale_ = true;
    return uint64_t(0);
  }
  auto first = c.firstNumber();
  if (!first) return first;
  if (*first == 0 || *first > *number) {
    stale_ = true;
    return uint64_t(0);
  }
  return *number - *first + 1;
}

Result<uint64_t> KeyPositions::count(Cursor& c) {
  if (!c.scope) return c.ix.keyCount();
  uint64_t n = 0;
  if (Status s = c.top(); !s) return s;
  for (; c.inside(); ++n)
    if (Status s = c.ix.skip(1); !s) return s;
  return n;
}

// The cursor on the key at position; false past the end.
Result<bool> KeyPositions::place(Cursor& c, uint64_t position) {
  if (position == 0) return false;
  const size_t mark = size_t((position - 1) / kStride);
  if (mark < marks_.size()) {
    auto at = toMark(c, mark);
    if (!at || !*at) return at;
    const uint64_t steps = position - (mark * kStride + 1);
    if (steps != 0)
      if (Status s = c.ix.skip(int64_t(steps)); !s) return s;
    return c.inside();
  }
  if (complete_) return false;
  auto keys = count(c);
  if (!keys) return keys.status();
  if (position > *keys) return false;
  const uint64_t fromMarks = position - std::min(position, covered_);
  const uint64_t fromBottom = *keys - position;
  if (fromBottom < fromMarks && fromBottom < kStride) {
    if (Status s = c.bottom(); !s) return s;
    if (*keys != position)
      if (Status s = c.ix.skip(-int64_t(fromBottom)); !s) return s;
    return c.inside();
  }
  if (fromMarks < kStride) return extendTo(c, position);
  // Far from both: down the index pages by their key counts.
  auto first = c.firstNumber();
  if (!first) return first.status();
  if (*first == 0) return false;
  auto at = c.ix.gotoNumber(*first + position - 1);
  if (!at) return at;
  return *at && c.inside();
}

Result<uint64_t> KeyPositions::positionOf(WorkArea& area) {
  if (area.eof()) return uint64_t(0);
  ntx::Index* ix = controlling(area);
  if (!ix) return uint64_t(area.recno());
  auto key = area.keyFor(size_t(area.order() - 1));
  if (!key) return key.status();
  if (area.scope() && key->compare(0, area.scope()->size(), *area.scope()) != 0) return uint64_t(0);
  const uint32_t recno = area.recno();
  uint64_t position = 0;
  Status s = keepingRecord(area, [&]() -> Status {
    Cursor c{*ix, area.scope()};
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt == 1) forget();
      stale_ = false;
      if (Status v = validate(area, *ix); !v) return v;
      if (knownRecno_ == recno) {
        position = knownPosition_;
        return {};
      }
      auto found = find(c, *key, recno);
      if (!found) return found.status();
      if (!stale_) {
        position = *found;
        return {};
      }
    }
    return {};  // the order keeps changing under the walk: unknown for now
  });
  if (!s) return s;
  return position;
}

Result<std::vector<uint32_t>> KeyPositions::recordsFrom(WorkArea& area, uint64_t position, size_t n) {
  std::vector<uint32_t> out;
  ntx::Index* ix = controlling(area);
  if (!ix) {
    auto records = area.recordCount();
    if (!records) return records.status();
    for (uint64_t r = position; r != 0 && r <= *records && out.size() < n; ++r) out.push_back(uint32_t(r));
    return out;
  }
  Status s = keepingRecord(area, [&]() -> Status {
    Cursor c{*ix, area.scope()};
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt == 1) forget();
      stale_ = false;
      out.clear();
      if (Status v = validate(area, *ix); !v) return v;
      auto placed = place(c, position);
      if (!placed) return placed.status();
      if (stale_) continue;
      for (bool on = *placed; on && out.size() < n; on = c.inside()) {
        out.push_back(c.ix.currentRecno());
        if (out.size() < n)
          if (Status k = c.ix.skip(1); !k) return k;
      }
      return {};
    }
    return {};
  });
  if (!s) return s;
  return out;
}

Result<uint64_t> KeyPositions::count(WorkArea& area) {
  ntx::Index* ix = controlling(area);
  if (!ix) {
    auto records = area.recordCount();
    if (!records) return records.status();
    return uint64_t(*records);
  }
  uint64_t n = 0;
  Status s = keepingRecord(area, [&]() -> Status {
    Cursor c{*ix, area.scope()};
    auto keys = count(c);
    if (!keys) return keys.status();
    n = *keys;
    return {};
  });
  if (!s) return s;
  return n;
}

void KeyPositions::remember(WorkArea& area, uint64_t position) {
  auto records = area.recordCount();
  const std::string scope = area.scope().value_or(std::string());
  if (&area != area_ || scope != scope_ || !records || *records != records_) {
    forget();
    area_ = &area;
    scope_ = scope;
    records_ = records ? *records : 0;
  }
  knownRecno_ = area.eof() || position == 0 ? 0 : area.recno();
  knownPosition_ = knownRecno_ ? position : 0;
}

void KeyPositions::moved(WorkArea& area, uint32_t from, int64_t delta) {
  auto records = area.recordCount();
  bool known = knownRecno_ != 0 && knownRecno_ == from && &area == area_ && !area.eof() && records &&
               int64_t(knownPosition_) + delta >= 1;
  if (known && *records != records_) {
    // Tickets other workstations added at the end of the order leave the places before them as
    // they were; anything else forgets the place.
    ntx::Index* ix = controlling(area);
    known = ix && keepingRecord(area, [&] { return validate(area, *ix); }) && knownRecno_ == from;
  }
  if (!known) {
    knownRecno_ = 0;
    knownPosition_ = 0;
    return;
  }
  knownPosition_ = uint64_t(int64_t(knownPosition_) + delta);
  knownRecno_ = area.recno();
}

}  // namespace quiln::rdd
