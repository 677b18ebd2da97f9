#pragma once
// The grids over work areas: a table model whose rows are the records of an area in its
// controlling order (within its scope), on the runtime's position service. Nothing is read when it
// opens but the record count; a row's record number is found from the nearest known position (a
// block of numbers at a time, from the index alone), a record is read only when its row is shown,
// and the row of a record is found from the service's marks. Reading leaves the area on its record.
//
// Storage faults go to the screen's error report (the program's runtime error, which may throw);
// after one, the grid shows empty rows until the next reload rather than report again per paint.
#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/base/status.h"
#include "runtime/rdd/key_positions.h"

namespace quiln::rdd {
class WorkArea;
}

namespace quiln::platform {

struct AreaColumn {
  QString heading;
  int width = 100;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  std::function<QString(rdd::WorkArea&)> value;  // the cell's text, the area on the row's record
};

class AreaModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // A storage fault and the operation it stopped; the program's runtime error, which may throw.
  using ErrorReport = std::function<void(const Status& status, const std::string& operation)>;
  enum class Rows {
    Table,  // one per record: the table's record count (every index of the program has a key each)
    Scope,  // the keys of the area's scope, counted (one ticket's few lines)
  };

  AreaModel(rdd::WorkArea& area, std::vector<AreaColumn> columns, ErrorReport report, Rows rows = Rows::Table,
            QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The cells' background, and headings white on red as roles (for grids without a style sheet).
  void setBackground(QColor colour) { background_ = colour; }
  void setRedHeadings(bool red) { redHeadings_ = red; }

  // Forgets what was read and counts again (after a display, a save, a search); rebind when the
  // table was opened again into another area.
  void reload();
  void rebind(rdd::WorkArea& area);
  // Puts the area on a row's record (its relations follow); false when there is none.
  bool moveTo(int row);
  // The row of a record, of the area's current record; -1 when in no row.
  int rowOf(uint32_t recno);
  int rowOfCurrent();
  uint32_t recnoAt(int row) const;
  const std::vector<AreaColumn>& columns() const { return columns_; }

 private:
  struct Row {
    QStringList values;
    bool deleted = false;
  };
  const Row* row(int r) const;
  bool failed(const Status& s, const char* operation) const;
  Status backTo(uint32_t recno, bool eof) const;

  rdd::WorkArea* area_;
  std::vector<AreaColumn> columns_;
  ErrorReport report_;
  Rows rows_;
  int count_ = 0;
  std::optional<QColor> background_;
  bool redHeadings_ = false;
  mutable bool failed_ = false;
  mutable rdd::KeyPositions positions_;
  mutable std::unordered_map<int, uint32_t> recnos_;  // rows whose record number is known
  mutable std::unordered_map<uint32_t, int> rowOfRecno_;
  mutable std::unordered_map<int, Row> cache_;          // rows read
};

// The grids' colours: the focused row on green, its text black, or red for a record marked for
// deletion whether focused or not.
class RowColours : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace quiln::platform
