#pragma once
// The code-table screen's dialog: the grid over the member's table and the seven buttons, in
// maintenance or lookup mode. Every rule lives in CodeTableScreen; this only shows and forwards,
// and keeps the grid's highlighted row and the table's current record together.
#include <QDialog>
#include <QFont>
#include <functional>

class QPushButton;
class QTableView;

namespace quiln::masterdata {

class CodeTableScreen;
class CodeTableGrid;

class CodeTableDialog : public QDialog {
  Q_OBJECT
 public:
  // editDialog runs the member's edit dialog (add true: a new record); empty: the plain one.
  CodeTableDialog(CodeTableScreen& screen, const QFont& font, QWidget* parent = nullptr);

  CodeTableScreen& screen() { return screen_; }
  QTableView* grid() const { return grid_; }
  CodeTableGrid* model() const { return model_; }
  const QFont& screenFont() const { return font_; }
  // The user screen's edit dialog has two more buttons; the hook builds it.
  std::function<void(CodeTableDialog&, bool add)> editHook;

  // The buttons' actions, as the buttons and the operations run them.
  void choose();
  void search();
  void edit(bool add);
  void toggleDeletion();
  void top();
  void bottom();
  void rowDoubleClicked();
  // Puts the grid on the table's current record after the table moved or changed.
  void refresh(bool reload);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* addButton(const char* name, const char* caption, const std::string& message, void (CodeTableDialog::*act)());
  void followGrid();

  CodeTableScreen& screen_;
  QFont font_;
  QTableView* grid_ = nullptr;
  CodeTableGrid* model_ = nullptr;
  QPushButton* editButton_ = nullptr;
};

}  // namespace quiln::masterdata
