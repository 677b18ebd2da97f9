#include "masterdata/ui/work_area_model.h"

#include <QBrush>
#include <QColor>

#include "data/access.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::masterdata {

namespace {

constexpr size_t kCachedRows = 2000;

// Back to where the area stood, the end of the table included.
void returnTo(rdd::WorkArea& area, uint32_t recno, bool eof) {
  Status s = eof ? area.goBottom() : area.goTo(recno);
  if (s && eof && !area.eof()) s = area.skip(1);
  if (!s) data::raiseTableError(s, "DBGOTO");
}

}  // namespace

WorkAreaModel::WorkAreaModel(rdd::WorkArea& area, std::vector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), area_(area), columns_(std::move(columns)) {
  for (const GridColumn& c : columns_) fieldNumbers_.push_back(area_.fieldIndex(c.field));
  reload();
}

void WorkAreaModel::reload() {
  beginResetModel();
  recnos_.clear();
  cache_.clear();
  rowByRecno_.clear();
  rowIndexBuilt_ = false;
  const uint32_t at = area_.recno();
  const bool eof = area_.eof();
  auto order = area_.recordOrder();
  if (!order) data::raiseTableError(order.status(), "BROWSE");
  for (uint32_t r = (*order)(); r != 0; r = (*order)()) recnos_.push_back(r);
  returnTo(area_, at, eof);
  endResetModel();
}

int WorkAreaModel::rowOf(uint32_t recno) const {
  if (!rowIndexBuilt_) {
    rowByRecno_.reserve(recnos_.size());
    for (size_t i = 0; i < recnos_.size(); ++i) rowByRecno_.emplace(recnos_[i], int(i));
    rowIndexBuilt_ = true;
  }
  auto it = rowByRecno_.find(recno);
  return it == rowByRecno_.end() ? -1 : it->second;
}

uint32_t WorkAreaModel::recnoAt(int row) const {
  return row >= 0 && size_t(row) < recnos_.size() ? recnos_[size_t(row)] : 0;
}

int WorkAreaModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(recnos_.size()); }
int WorkAreaModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

const WorkAreaModel::Row& WorkAreaModel::row(int r) const {
  auto it = cache_.find(r);
  if (it != cache_.end()) return it->second;
  if (cache_.size() >= kCachedRows) cache_.clear();
  Row out;
  const uint32_t at = area_.recno();
  const bool eof = area_.eof();
  if (Status s = area_.goTo(recnos_[size_t(r)]); !s) data::raiseTableError(s, "DBGOTO");
  for (int f : fieldNumbers_) {
    std::string bytes = f < 0 ? std::string() : area_.get(f).text;
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    out.cells.push_back(QString::fromStdString(text::tis620ToUtf8(bytes)));
  }
  out.deleted = area_.deleted();
  returnTo(area_, at, eof);
  return cache_.emplace(r, std::move(out)).first->second;
}

QVariant WorkAreaModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return row(index.row()).cells[size_t(index.column())];
    case Qt::ForegroundRole:
      return QBrush(row(index.row()).deleted ? QColor(Qt::red) : QColor(Qt::black));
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
