#pragma once
// A table model over a work area: the rows are the records in index order (within the area's scope),
// read only when the view asks for them, a block at a time from the nearest row already known, so a
// million records cost what a hundred cost. Reading moves the area's cursor and puts it back.
#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <vector>

namespace quiln::rdd {
class WorkArea;
}

namespace quiln::weighing {

struct AreaColumn {
  QString heading;
  int width = 100;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  std::function<QString(rdd::WorkArea&)> value;
};

class AreaModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // scoped: the area's scope holds few records (one ticket's lines) and is counted by walking it;
  // otherwise the count is the table's record count.
  AreaModel(rdd::WorkArea& area, std::vector<AreaColumn> columns, bool scoped, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Forgets what was read and counts again (after a display, a save, a search).
  void reload();
  // Puts the area's cursor on a row.
  bool moveTo(int row);
  // The row of the area's current record, or -1 (at the end of the table).
  int rowOfCurrent();
  // The row whose record number is given, when known without counting; -1 otherwise.
  int knownRow(uint32_t recno) const;
  const std::vector<AreaColumn>& columns() const { return columns_; }

 private:
  struct Row {
    uint32_t recno = 0;
    bool deleted = false;
    QStringList values;
  };
  const Row* fetch(int row) const;
  bool position(int row) const;  // the area's cursor on a row
  void restore(uint32_t recno, bool eof) const;

  rdd::WorkArea& area_;
  std::vector<AreaColumn> columns_;
  bool scoped_;
  int count_ = 0;
  mutable std::map<int, Row> rows_;
};

// The grids' colours: the focused row on green, its text black, or red for a record marked for
// deletion whether focused or not.
class RowColours : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace quiln::weighing
