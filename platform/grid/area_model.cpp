#include "platform/grid/area_model.h"

#include <QBrush>
#include <algorithm>

#include "runtime/rdd/read_scan.h"
#include "runtime/rdd/workarea.h"

namespace quiln::platform {

namespace {
constexpr int kBlock = 64;              // record numbers learnt together: a screenful and more
constexpr size_t kMaxKnown = 50000;     // then what is known starts afresh
constexpr size_t kMaxCached = 4000;
}  // namespace

AreaModel::AreaModel(rdd::WorkArea& area, std::vector<AreaColumn> columns, ErrorReport report, Rows rows,
                     QObject* parent)
    : QAbstractTableModel(parent), area_(&area), columns_(std::move(columns)), report_(std::move(report)), rows_(rows) {
  reload();
}

bool AreaModel::failed(const Status& s, const char* operation) const {
  if (s) return false;
  failed_ = true;
  report_(s, operation);
  return true;
}

Status AreaModel::backTo(uint32_t recno, bool eof) const {
  Status s = eof ? area_->goBottom() : area_->goTo(recno);
  if (s && eof && !area_->eof()) s = area_->skip(1);
  return s;
}

void AreaModel::rebind(rdd::WorkArea& area) {
  area_ = &area;
  reload();
}

void AreaModel::reload() {
  beginResetModel();
  recnos_.clear();
  rowOfRecno_.clear();
  cache_.clear();
  positions_.forget();  // the owner may have changed keys itself
  failed_ = false;
  count_ = 0;
  Status s;
  if (area_->used() && rows_ == Rows::Scope) {
    auto n = positions_.count(*area_);
    if (n) count_ = int(*n);
    s = n.status();
  } else if (area_->used()) {
    auto n = area_->recordCount();
    if (n) count_ = int(*n);
    s = n.status();
  }
  endResetModel();
  (void)failed(s, "LASTREC");
}

int AreaModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }
int AreaModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

uint32_t AreaModel::recnoAt(int row) const {
  if (row < 0 || row >= count_ || failed_) return 0;
  if (auto it = recnos_.find(row); it != recnos_.end()) return it->second;
  if (recnos_.size() > kMaxKnown) {
    recnos_.clear();
    rowOfRecno_.clear();
  }
  const int first = std::max(0, row - kBlock / 4);
  auto block = positions_.recordsFrom(*area_, uint64_t(first) + 1, size_t(kBlock));
  if (failed(block.status(), "DBSKIP")) return 0;
  for (size_t i = 0; i < block->size(); ++i) {
    recnos_[first + int(i)] = (*block)[i];
    rowOfRecno_[(*block)[i]] = first + int(i);
  }
  auto it = recnos_.find(row);
  return it == recnos_.end() ? 0 : it->second;
}

const AreaModel::Row* AreaModel::row(int r) const {
  if (auto it = cache_.find(r); it != cache_.end()) return &it->second;
  const uint32_t recno = recnoAt(r);
  if (recno == 0) return nullptr;
  if (cache_.size() > kMaxCached) cache_.clear();
  const bool eof = area_->eof();
  const uint32_t at = area_->recno();
  Row out;
  Status s;
  {
    rdd::ReadScan scan(*area_);
    s = area_->goTo(recno);
    if (s) {
      out.deleted = area_->deleted();
      for (const AreaColumn& c : columns_) out.values.push_back(c.value(*area_));
    }
  }
  Status back = backTo(at, eof);
  if (failed(s, "DBGOTO") || failed(back, "DBGOTO")) return nullptr;
  return &cache_.emplace(r, std::move(out)).first->second;
}

QVariant AreaModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count_ || index.column() >= int(columns_.size())) return {};
  switch (role) {
    case Qt::TextAlignmentRole:
      return QVariant(columns_[size_t(index.column())].alignment.toInt());
    case Qt::BackgroundRole:
      return background_ ? QVariant(QBrush(*background_)) : QVariant();
    case Qt::ForegroundRole:
      if (const Row* r = row(index.row())) return QBrush(r->deleted ? QColor(255, 0, 0) : QColor(0, 0, 0));
      return {};
    case Qt::DisplayRole:
      if (const Row* r = row(index.row())) return r->values.value(index.column());
      return {};
    default:
      return {};
  }
}

QVariant AreaModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
  if (role == Qt::DisplayRole) return columns_[size_t(section)].heading;
  if (redHeadings_ && role == Qt::ForegroundRole) return QBrush(QColor(Qt::white));
  if (redHeadings_ && role == Qt::BackgroundRole) return QBrush(QColor(Qt::red));
  return {};
}

bool AreaModel::moveTo(int row) {
  const uint32_t recno = recnoAt(row);
  if (recno == 0) return false;
  if (failed(area_->goTo(recno), "DBGOTO")) return false;
  positions_.remember(*area_, uint64_t(row) + 1);
  return true;
}

int AreaModel::rowOf(uint32_t recno) {
  if (recno == 0 || count_ == 0 || failed_) return -1;
  if (auto it = rowOfRecno_.find(recno); it != rowOfRecno_.end()) return it->second;
  const bool eof = area_->eof();
  const uint32_t at = area_->recno();
  Result<uint64_t> position = uint64_t(0);
  Status s = recno == at && !eof ? Status() : area_->goTo(recno);
  if (s) position = positions_.positionOf(*area_);
  Status back = recno == at && !eof ? Status() : backTo(at, eof);
  if (failed(s, "DBGOTO") || failed(position.status(), "ORDKEYNO") || failed(back, "DBGOTO")) return -1;
  if (*position == 0 || *position > uint64_t(count_)) return -1;
  return int(*position - 1);
}

int AreaModel::rowOfCurrent() { return area_->eof() ? -1 : rowOf(area_->recno()); }

void RowColours::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QVariant text = index.data(Qt::ForegroundRole);
  const QColor colour = text.canConvert<QBrush>() ? text.value<QBrush>().color() : QColor(0, 0, 0);
  option->palette.setColor(QPalette::Text, colour);
  option->palette.setColor(QPalette::HighlightedText, colour);
  option->palette.setColor(QPalette::Highlight, QColor(0, 128, 0));
}

}  // namespace quiln::platform
