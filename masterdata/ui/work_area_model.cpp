/*
 * Presents a work area as a table model, in the order of its controlling index or by record number
 * when there is none. An index has no row numbers, so the model learns pairs of row and index
 * position as it walks and uses them as starting points for later moves. Painting goes from data
 * to row, then recnoAt, then moveIndexTo, while rowOf searches the other way, from record to row.
 * All of them move the one shared area cursor, so that work is wrapped in keepArea. After the
 * table changes, reload must discard what was learnt.
 */
#include "masterdata/ui/work_area_model.h"

#include <QBrush>
#include <algorithm>
#include <QColor>

#include "data/access.h"
#include "platform/text/tis620_text.h"
#include "runtime/ntx/ntx.h"
#include "runtime/rdd/workarea.h"

namespace quiln::masterdata {

namespace {

// Both limits work by emptying the whole store when it is full, not by dropping the oldest
// entries.
constexpr size_t kCachedRows = 2000;
constexpr size_t kKnownRows = 50000;
constexpr int kBlock = 64;  // rows learnt past the one asked for: a screenful and more

// Back to where the area stood, the end of the table included.
void returnTo(rdd::WorkArea& area, uint32_t recno, bool eof) {
  Status s = eof ? area.goBottom() : area.goTo(recno);
  // The end position lies one past the last record; an empty table is already there after
  // goBottom, so it needs no skip.
  if (s && eof && !area.eof()) s = area.skip(1);
  data::check(s, "DBGOTO");
}

void check(const Status& s) { data::check(s, "BROWSE"); }

ntx::Index* controlling(rdd::WorkArea& area) {
  // Orders count from 1 and indexes from 0; order 0 means no controlling index.
  return area.order() > 0 ? area.index(size_t(area.order() - 1)) : nullptr;
}

// Index order: the key, then the record number.
int comparePair(const std::string& k1, uint32_t r1, const std::string& k2, uint32_t r2) {
  // Bytes compare as unsigned, so Thai letters sort after ASCII. Equal keys fall to the record
  // number: ("A1", 7) comes before ("A1", 12).
  if (int c = k1.compare(k2); c != 0) return c < 0 ? -1 : 1;
  return r1 < r2 ? -1 : (r1 > r2 ? 1 : 0);
}

}  // namespace

WorkAreaModel::WorkAreaModel(rdd::WorkArea& area, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), area_(area), columns_(std::move(columns)) {
  for (const GridColumn& c : columns_) {
    const int n = area_.fieldIndex(c.field);
    fieldNumbers_.push_back(n);
    numeric_.push_back(n >= 0 && area_.fields()[size_t(n)].type == dbf::FieldType::Numeric);
  }
  reload();
}

void WorkAreaModel::reload() {
  beginResetModel();
  known_.clear();
  rowByRecno_.clear();
  cache_.clear();
  auto count = area_.recordCount();
  check(count.status());
  // The row count is the table's record count, not the number of index entries, so an index move
  // may fail for a row below it.
  rows_ = int(*count);
  endResetModel();
}

void WorkAreaModel::keepArea(const std::function<void()>& work) const {
  // The end flag is saved too, because a record number alone does not bring the area back past its
  // last record.
  const uint32_t at = area_.recno();
  const bool eof = area_.eof();
  work();
  returnTo(area_, at, eof);
}

void WorkAreaModel::learn(int r) const {
  ntx::Index* ix = controlling(area_);
  // The two maps mirror each other, so they are emptied together.
  if (known_.size() >= kKnownRows) {
    known_.clear();
    rowByRecno_.clear();
  }
  known_[r] = Known{ix->currentKey(), ix->currentRecno()};
  rowByRecno_[ix->currentRecno()] = r;
}

// Starts from the nearest of the top, the bottom and the known rows on either side. With 1000 rows
// and row 700 wanted, the top is 700 away and the bottom 299; if row 690 is known, the index seeks
// its key and skips 10. The index is left on the row, and callers restore the area.
bool WorkAreaModel::moveIndexTo(int r) const {
  ntx::Index* ix = controlling(area_);
  int from = 0;
  int distance = r;
  const Known* anchor = nullptr;
  if (rows_ - 1 - r < distance) {
    from = rows_ - 1;
    distance = rows_ - 1 - r;
  }
  auto next = known_.lower_bound(r);
  if (next != known_.end() && next->first - r < distance) {
    from = next->first;
    distance = next->first - r;
    anchor = &next->second;
  }
  if (next != known_.begin()) {
    auto prev = std::prev(next);
    if (r - prev->first < distance) {
      from = prev->first;
      anchor = &prev->second;
    }
  }
  bool placed = false;
  if (anchor) {
    // The record number goes with the key because several records may share one key.
    auto at = ix->gotoKey(anchor->key, anchor->recno);
    check(at.status());
    placed = *at;
  }
  if (!placed) {
    // The index changed under the anchor: from the nearer end.
    from = (r <= rows_ / 2) ? 0 : rows_ - 1;
    check(from == 0 ? ix->goTop() : ix->goBottom());
  }
  if (r != from) check(ix->skip(r - from));
  // False when the walk ran off either end of the index, which callers treat as no record for this
  // row.
  return !ix->eof() && !ix->bof() && ix->currentRecno() != 0;
}

uint32_t WorkAreaModel::recnoAt(int row) const {
  if (row < 0 || row >= rows_) return 0;
  ntx::Index* ix = controlling(area_);
  // Without an index the order is physical: row 0 is record 1.
  if (!ix) return uint32_t(row + 1);
  if (auto it = known_.find(row); it != known_.end()) return it->second.recno;
  uint32_t out = 0;
  keepArea([&] {
    if (!moveIndexTo(row)) return;
    learn(row);
    out = ix->currentRecno();
    // Learns up to 63 following rows in the same walk, so scrolling down rarely needs a new seek;
    // it stops at a row already known.
    for (int k = 1; k < kBlock && row + k < rows_ && !known_.count(row + k); ++k) {
      check(ix->skip(1));
      if (ix->eof()) break;
      learn(row + k);
    }
  });
  return out;
}

std::optional<std::string> WorkAreaModel::currentKey() const {
  ntx::Index* ix = controlling(area_);
  if (!ix || area_.eof()) return std::nullopt;
  // The key is rebuilt from the index's own expression on the current record, so it can be
  // compared with stored keys.
  auto key = area_.workspace().keyCompiler()(area_, ix->info().expression);
  if (!key) return std::nullopt;
  auto value = (*key)->evaluate(area_);
  // Only character keys are supported; for others rowOf answers -1.
  if (!value || value->type != dbf::FieldType::Character) return std::nullopt;
  return ntx::characterKey(value->text, ix->info().keySize);
}

int WorkAreaModel::rowOf(uint32_t recno) const {
  if (recno == 0 || rows_ == 0) return -1;
  if (!controlling(area_)) return recno <= uint32_t(rows_) ? int(recno) - 1 : -1;
  if (auto it = rowByRecno_.find(recno); it != rowByRecno_.end()) return it->second;
  int found = -1;
  keepArea([&] {
    // The key is evaluated on the area's current record, so the area must stand on the wanted one
    // first.
    if (area_.recno() != recno || area_.eof()) check(area_.goTo(recno));
    const std::optional<std::string> key = currentKey();
    if (!key) return;
    // Narrow the search to the known rows around the record, then halve.
    int lo = 0, hi = rows_ - 1;
    // If row 3 sorts before the record and row 10 after it, the search shrinks to rows 4 to 9 and
    // first tries row 6.
    for (const auto& [row, k] : known_) {
      const int c = comparePair(k.key, k.recno, *key, recno);
      if (c < 0) lo = std::max(lo, row + 1);
      else if (c > 0) hi = std::min(hi, row - 1);
    }
    ntx::Index* ix = controlling(area_);
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      if (!moveIndexTo(mid)) {
        // A row the index cannot reach is taken as past its end, so the search goes on below it.
        hi = mid - 1;
        continue;
      }
      // Each probe is remembered, which shortens later moves and searches.
      learn(mid);
      const int c = comparePair(ix->currentKey(), ix->currentRecno(), *key, recno);
      if (c == 0) {
        found = mid;
        return;
      }
      if (c < 0) lo = mid + 1;
      else hi = mid - 1;
    }
  });
  return found;
}

int WorkAreaModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int WorkAreaModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

// The returned reference lasts only until the cache is next emptied, so use it at once.
const WorkAreaModel::Row& WorkAreaModel::row(int r) const {
  auto it = cache_.find(r);
  if (it != cache_.end()) return it->second;
  if (cache_.size() >= kCachedRows) cache_.clear();
  Row out;
  out.cells.resize(columns_.size());
  const uint32_t recno = recnoAt(r);
  // A row without a record is cached as well, with empty cells, and is not looked up again until
  // the cache is cleared.
  if (recno != 0) {
    keepArea([&] {
      check(area_.goTo(recno));
      for (size_t c = 0; c < fieldNumbers_.size(); ++c) {
        std::string bytes;
        if (fieldNumbers_[c] >= 0) {
          const dbf::Value v = area_.get(fieldNumbers_[c]);
          if (v.type == dbf::FieldType::Date) {
            bytes = v.date == text::kEmptyDate ? std::string() : text::dtoc(v.date);
          } else if (v.type == dbf::FieldType::Character) {
            bytes = v.text;
          } else {  // a number as its field holds it, without the leading blanks
            bytes = std::string(area_.raw(fieldNumbers_[c]));
            // The cap handles a field of blanks only, where the search finds nothing and the whole
            // text is erased.
            bytes.erase(0, std::min(bytes.size(), bytes.find_first_not_of(' ')));
          }
        }
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        out.cells[c] = platform::fromTis620(bytes);
      }
      out.deleted = area_.deleted();
    });
  }
  return cache_.emplace(r, std::move(out)).first->second;
}

QVariant WorkAreaModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return row(index.row()).cells[size_t(index.column())];
    case Qt::ForegroundRole:
      // Text colour is how the grid shows deletion: marked records stay in their rows, in red.
      return QBrush(row(index.row()).deleted ? QColor(Qt::red) : QColor(Qt::black));
    case Qt::TextAlignmentRole:
      if (numeric_[size_t(index.column())]) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::BackgroundRole:
      return QBrush(QColor(192, 192, 192));
    default:
      return {};
  }
}

QVariant WorkAreaModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return columns_[size_t(section)].heading;
  if (role == Qt::ForegroundRole) return QBrush(QColor(Qt::white));
  if (role == Qt::BackgroundRole) return QBrush(QColor(Qt::red));
  return {};
}

}  // namespace quiln::masterdata
