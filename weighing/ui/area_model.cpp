/*
 * Presents a work area as a flat table whose rows are fetched when a view asks for them. A request
 * for text or colour goes to fetch, which answers from a cache keyed by row or reads a block
 * around the row, with position finding the nearest known starting point. The area's cursor is
 * shared with the rest of the screen, so reads save and restore it, while moveTo leaves it moved
 * on purpose. Cached rows and the count go stale when the table changes, until reload is called.
 */
#include "weighing/ui/area_model.h"

#include <QBrush>
#include <optional>

#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/workarea.h"

namespace quiln::weighing {

namespace {
constexpr int kBlock = 48;          // rows read together
// Tested before a block is added, so the cache can pass this figure by up to one block.
constexpr size_t kMaxCached = 4000;  // then the cache starts afresh
}  // namespace

AreaModel::AreaModel(rdd::WorkArea& area, std::vector<AreaColumn> columns, bool scoped, QObject* parent)
    : QAbstractTableModel(parent), area_(area), columns_(std::move(columns)), scoped_(scoped) {
  reload();
}

// A valid parent means a cell, and cells of a flat table have no children.
int AreaModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }
int AreaModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant AreaModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
  if (role == Qt::DisplayRole) return columns_[size_t(section)].heading;
  return {};
}

QVariant AreaModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count_ || index.column() >= int(columns_.size())) return {};
  // Other roles are turned away before fetch, so a view asking for fonts or tips costs no table
  // read.
  if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::TextAlignmentRole) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[size_t(index.column())].alignment);
  const Row* r = fetch(index.row());
  if (!r) return {};
  if (role == Qt::ForegroundRole) return QBrush(r->deleted ? QColor(255, 0, 0) : QColor(0, 0, 0));
  return r->values.value(index.column());
}

// Drops the cache and counts anew between the reset signals, so views discard their old indexes.
// An area not in use, or a failed record count, gives an empty table.
void AreaModel::reload() {
  beginResetModel();
  rows_.clear();
  count_ = 0;
  if (area_.used()) {
    if (scoped_) {
      const bool eof = area_.eof();
      const uint32_t recno = eof ? 0 : area_.recno();
      // The walk counts the records inside the scope, which the table's record count would not
      // respect.
      if (area_.goTop()) {
        while (!area_.eof()) {
          ++count_;
          if (!area_.skip(1)) break;
        }
      }
      restore(recno, eof);
    } else {
      auto n = area_.recordCount();
      count_ = n ? int(*n) : 0;
    }
  }
  endResetModel();
}

// The end of the table is not a record to go to, so it is reached by stepping past the last one.
// In an empty area goBottom is already at the end, and no step is taken.
void AreaModel::restore(uint32_t recno, bool eof) const {
  if (!eof) {
    (void)area_.goTo(recno);
  } else {
    (void)area_.goBottom();
    if (!area_.eof()) (void)area_.skip(1);
  }
}

// Picks the closest of four starts: top, bottom, and the cached rows at or after and before the
// wanted one. With 300 rows and an empty cache, row 150 is 150 steps from the top and 149 from the
// bottom, so it goes to the bottom and skips -149. Returns false when the row cannot be reached.
bool AreaModel::position(int row) const {
  if (row < 0 || row >= count_) return false;
  // From the nearest known row, the top or the bottom.
  int from = 0;
  int best = row;
  if (count_ - 1 - row < best) {
    best = count_ - 1 - row;
    from = count_ - 1;
  }
  auto near = rows_.lower_bound(row);
  // Record number 0 stands for no cached start, so the top or bottom is used.
  uint32_t anchor = 0;
  if (near != rows_.end() && near->first - row < best) {
    best = near->first - row;
    from = near->first;
    anchor = near->second.recno;
  }
  if (near != rows_.begin()) {
    auto below = std::prev(near);
    if (row - below->first < best) {
      from = below->first;
      anchor = below->second.recno;
    }
  }
  Status s;
  if (anchor) {
    s = area_.goTo(anchor);
  } else {
    s = from == 0 ? area_.goTop() : area_.goBottom();
  }
  if (!s) return false;
  if (row != from && !area_.skip(row - from)) return false;
  return !area_.eof();
}

// Returns the cached row, or null if it could not be read. The pointer holds until the cache is
// next cleared, so use it before another fetch.
const AreaModel::Row* AreaModel::fetch(int row) const {
  if (auto it = rows_.find(row); it != rows_.end()) return &it->second;
  if (rows_.size() > kMaxCached) rows_.clear();
  const bool eof = area_.eof();
  const uint32_t recno = eof ? 0 : area_.recno();
  // A quarter of the block lies before the wanted row, which helps scrolling up. Row 150 of 300
  // reads rows 138 to 185; row 299 reads 287 to 299.
  const int first = std::max(0, row - kBlock / 4);
  const int last = std::min(count_ - 1, first + kBlock - 1);
  // Only read: the walk to the block and the block itself under one read scan.
  std::optional<rdd::ReadScan> scan(std::in_place, area_);
  if (position(first)) {
    for (int r = first; r <= last && !area_.eof(); ++r) {
      Row data;
      data.recno = area_.recno();
      data.deleted = area_.deleted();
      for (const AreaColumn& c : columns_) data.values.push_back(c.value(area_));
      rows_[r] = std::move(data);
      if (r < last && !area_.skip(1)) break;
    }
  }
  // The scan ends before the cursor goes back, so that the restoring move is an ordinary one.
  scan.reset();
  restore(recno, eof);
  auto it = rows_.find(row);
  return it == rows_.end() ? nullptr : &it->second;
}

bool AreaModel::moveTo(int row) {
  if (auto it = rows_.find(row); it != rows_.end()) return bool(area_.goTo(it->second.recno));
  uint32_t recno = 0;
  {
    rdd::ReadScan scan(area_);
    if (!position(row)) return false;
    recno = area_.recno();
  }
  return bool(area_.goTo(recno));  // the related tables follow once the scan is over
}

int AreaModel::knownRow(uint32_t recno) const {
  for (const auto& [row, r] : rows_)
    if (r.recno == recno) return row;
  return -1;
}

int AreaModel::rowOfCurrent() {
  if (area_.eof()) return -1;
  const uint32_t recno = area_.recno();
  // The cache is tried first, and a hit leaves the cursor untouched.
  if (int r = knownRow(recno); r >= 0) return r;
  // Count from the top (the scoped grids hold a ticket's few lines).
  int row = 0;
  if (!area_.goTop()) return -1;
  while (!area_.eof() && area_.recno() != recno) {
    ++row;
    if (!area_.skip(1)) break;
  }
  // Noted before the cursor returns to its record, since that move changes the end-of-table state.
  const bool found = !area_.eof();
  (void)area_.goTo(recno);
  return found ? row : -1;
}

void RowColours::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QVariant text = index.data(Qt::ForegroundRole);
  const QColor colour = text.canConvert<QBrush>() ? text.value<QBrush>().color() : QColor(0, 0, 0);
  option->palette.setColor(QPalette::Text, colour);
  // The same colour when selected, so a deleted record stays red on the green bar.
  option->palette.setColor(QPalette::HighlightedText, colour);
  option->palette.setColor(QPalette::Highlight, QColor(0, 128, 0));
}

}  // namespace quiln::weighing
