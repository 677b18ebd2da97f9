#pragma once
// A grid model over a work area: one row per key of the controlling index (within its scope), in
// index order. Opening takes the record numbers from the index alone; a record is read only when
// its row is painted, and the last rows read are kept. Reading a row leaves the area on the record
// it stood on. Marked records show red on the grid's silver.
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quiln::rdd {
class WorkArea;
}

namespace quiln::masterdata {

struct GridColumn {
  QString heading;
  std::string field;
};

class WorkAreaModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  WorkAreaModel(rdd::WorkArea& area, std::vector<GridColumn> columns, QObject* parent = nullptr);

  // After records were added, changed or moved in the index: the rows again, from the index.
  void reload();
  // The row of a record; -1 when the record is in no row.
  int rowOf(uint32_t recno) const;
  uint32_t recnoAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    std::vector<QString> cells;
    bool deleted = false;
  };
  const Row& row(int r) const;

  rdd::WorkArea& area_;
  std::vector<GridColumn> columns_;
  std::vector<int> fieldNumbers_;
  std::vector<uint32_t> recnos_;
  mutable std::unordered_map<uint32_t, int> rowByRecno_;
  mutable bool rowIndexBuilt_ = false;
  mutable std::unordered_map<int, Row> cache_;
};

}  // namespace quiln::masterdata
