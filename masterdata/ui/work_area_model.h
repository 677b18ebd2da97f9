#pragma once
// A grid model over a work area: one row per key of the controlling index, in index order (the
// code tables index every record once, so the rows are the table's record count). Nothing is read
// when it opens: a row's record number is found by moving through the index from the nearest row
// already known (or the top or the bottom), a record is read only when its row is painted, and
// the row of a record by a binary search over the index. Reading leaves the area on the record it
// stood on. Marked records show red on the grid's silver.
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <string>
#include <functional>
#include <map>
#include <optional>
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
  std::vector<bool> numeric_;  // shown right-aligned
  struct Known {
    std::string key;
    uint32_t recno;
  };
  // Positions the index on row r from the nearest known row; false past the end.
  bool moveIndexTo(int r) const;
  void learn(int r) const;  // the index's current pair is row r
  void keepArea(const std::function<void()>& work) const;

  // The current record's key in the controlling index; nothing for keys other than text.
  std::optional<std::string> currentKey() const;

  int rows_ = 0;
  mutable std::map<int, Known> known_;
  mutable std::unordered_map<uint32_t, int> rowByRecno_;
  mutable std::unordered_map<int, Row> cache_;
};

}  // namespace quiln::masterdata
