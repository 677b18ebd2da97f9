/*
 * Finds the one-based position of a table's current record in its first index without counting
 * from the top each time. Marks kept at every kStride-th key hold a key, its record number and its
 * position. positionOf has update bring the marks in line with the record count, then find walks
 * from a nearby mark. Changes that leave the count alone show up as stale marks, which positionOf
 * answers with one full rebuild. The walks move the index, so the record is selected again at the
 * end.
 */
#include "weighing/key_ranks.h"

#include <algorithm>

#include "runtime/ntx/ntx.h"
#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/workarea.h"

namespace quiln::weighing {

KeyRanks::KeyRanks() = default;
KeyRanks::~KeyRanks() = default;

void KeyRanks::forget() {
  // Empty marks are what make the next update walk from the top.
  marks_.clear();
  keys_ = records_ = 0;
}

Result<std::string> KeyRanks::keyOf(rdd::WorkArea& area) {
  ntx::Index* idx = area.index(0);
  if (!keyExpr_) {
    auto compiled = area.workspace().keyCompiler()(area, idx->info().expression);
    if (!compiled) return compiled.status();
    keyExpr_ = std::move(*compiled);
  }
  auto v = keyExpr_->evaluate(area);
  if (!v) return v.status();
  if (v->type != dbf::FieldType::Character) return Status(ErrorCode::Invalid, "not a character key");
  return ntx::characterKey(v->text, idx->info().keySize);
}

// Walks from mark (or the top when there is none) to the end, making the marks on the way.
Status KeyRanks::walkFrom(rdd::WorkArea& area, size_t mark) {
  ntx::Index* idx = area.index(0);
  uint64_t position = 1;
  if (marks_.empty()) {
    if (Status s = idx->goTop(); !s) return s;
  } else {
    const Mark m = marks_[mark];
    marks_.resize(mark + 1);
    auto at = idx->gotoKey(m.key, m.recno);
    if (!at) return at.status();
    // The marked key has gone, so positions after it can't be relied on. The second call finds no
    // marks and starts at the top, so it can't come back here.
    if (!*at) {
      forget();
      return walkFrom(area, 0);
    }
    position = m.position;
    // The mark itself is already counted, so the walk goes on with the key after it.
    if (Status s = idx->skip(1); !s) return s;
    ++position;
  }
  for (; !idx->eof(); ++position) {
    // Marks fall on positions 1, 1 + kStride, 1 + 2 * kStride and so on; the second test prevents
    // a repeated mark.
    if ((position - 1) % kStride == 0 && (marks_.empty() || marks_.back().position < position))
      marks_.push_back({idx->currentKey(), idx->currentRecno(), position});
    if (Status s = idx->skip(1); !s) return s;
  }
  // The loop ends one past the last key: five keys leave position at 6, and an empty index gives
  // 0.
  keys_ = position - 1;
  return {};
}

Status KeyRanks::update(rdd::WorkArea& area, uint64_t count) {
  if (&area != area_) {
    forget();
    keyExpr_.reset();
    area_ = &area;
  }
  // An equal count is taken as unchanged here; find checks the marks it passes.
  if (!marks_.empty() && records_ == count) return {};
  if (!marks_.empty() && records_ < count) {
    // Added records: nearly always at the end of the order. The walk from the last mark tells; when
    // the keys before it changed too, everything is counted again.
    const uint64_t before = keys_;
    if (Status s = walkFrom(area, marks_.size() - 1); !s) return s;
    // With 1000 keys and two records added, reaching 1002 means both lie after the last mark. If
    // one went in before it, the walk ends at 1001 and all is counted again.
    if (keys_ - before == count - records_) {
      records_ = count;
      return {};
    }
  }
  forget();
  if (Status s = walkFrom(area, 0); !s) return s;
  records_ = count;
  return {};
}

// The position of (key, recno) from the last mark before key; stale when a mark is not where it was.
Result<uint64_t> KeyRanks::find(rdd::WorkArea& area, const std::string& key, uint32_t recno, bool& stale) {
  ntx::Index* idx = area.index(0);
  // This finds the first mark whose key is not below the wanted one. Starting at the mark before
  // it matters for duplicate keys, since equal keys may begin ahead of a mark that carries the
  // same key.
  auto next = std::lower_bound(marks_.begin(), marks_.end(), key,
                               [](const Mark& m, const std::string& k) { return m.key < k; });
  uint64_t position = 1;
  if (next == marks_.begin()) {
    if (Status s = idx->goTop(); !s) return s;
  } else {
    const Mark& m = *std::prev(next);
    auto at = idx->gotoKey(m.key, m.recno);
    if (!at) return at.status();
    if (!*at) {
      stale = true;
      return uint64_t(0);
    }
    position = m.position;
  }
  while (!idx->eof()) {
    // Each mark met on the way must still hold its record; another record there means that keys
    // before it were added or removed.
    if (next != marks_.end() && position == next->position) {
      if (idx->currentRecno() != next->recno) {
        stale = true;
        return uint64_t(0);
      }
      ++next;
    }
    if (idx->currentRecno() == recno) return position;
    if (Status s = idx->skip(1); !s) return s;
    ++position;
  }
  stale = true;
  return uint64_t(0);
}

Result<uint64_t> KeyRanks::positionOf(rdd::WorkArea& area) {
  if (area.eof() || area.indexCount() == 0 || area.order() != 1) {
    if (area.eof()) return uint64_t(0);
    return uint64_t(area.recno());  // natural order
  }
  // The record number, count and key are taken before the walks move the index away from the
  // current record.
  const uint32_t recno = area.recno();
  auto count = area.recordCount();
  if (!count) return count.status();
  auto key = keyOf(area);
  if (!key) return key.status();
  Result<uint64_t> position = uint64_t(0);
  {
    rdd::ReadScan scan(area);
    // The first attempt uses the marks as they are, the second builds them anew. A record still
    // not found then gives 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt == 1) forget();
      if (Status s = update(area, *count); !s) {
        position = s;
        break;
      }
      bool stale = false;
      position = find(area, *key, recno, stale);
      if (!position || !stale) break;
    }
  }
  // This runs after a failed walk too, so the caller gets its record back along with the error.
  if (Status s = area.goTo(recno); !s) return s;
  return position;
}

}  // namespace quiln::weighing
