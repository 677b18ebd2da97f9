/*
 * A modal browse window over one code table, in which the grid, the buttons and the keys all work
 * on the record the screen object stands on. Moving in the grid moves that record through
 * followGrid. Actions that go through the screen work the other way: they move or change the
 * record, and refresh then puts the highlight back on it. The screen decides whether a choice,
 * Enter or double click may end the window, and accept() reports it. The dialog holds a reference
 * to the screen, which must outlive it.
 */
#include "masterdata/ui/code_table_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "masterdata/code_table.h"
#include "masterdata/ui/edit_dialog.h"
#include "masterdata/ui/code_table_grid.h"
#include "platform/qt/control_hooks.h"
#include "runtime/rdd/workarea.h"

namespace quiln::masterdata {

namespace {

QString q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

CodeTableDialog::CodeTableDialog(CodeTableScreen& screen, const QFont& font, QWidget* parent)
    : QDialog(parent), screen_(screen), font_(font) {
  const MemberTexts& t = screen_.texts();
  setObjectName(QStringLiteral("codeTableDialog"));
  setWindowTitle(q(t.title));
  setFont(font);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("codeGrid"));
  std::vector<GridColumn> columns = {{q(t.codeHeading), "CODE"}, {q(t.nameHeading), "NAME"}};
  for (const ExtraColumn& c : t.moreColumns) columns.push_back({q(c.heading), c.field});
  model_ = new CodeTableGrid(screen_.area(), std::move(columns), this);
  grid_->setModel(model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->horizontalHeader()->setStretchLastSection(t.moreColumns.empty());
  grid_->setStyleSheet(QStringLiteral(
      "QTableView { background: rgb(192,192,192); selection-background-color: green; selection-color: black; }"
      "QHeaderView::section { color: white; background: red; }"));
  const QFontMetrics fm(font);
  // A long code (a plate's 40) is seldom filled: the column shows 24 characters of it.
  const int codeChars = std::min<int>(int(screen_.fieldWidth("CODE")), 24);
  // Thai letters take 3 bytes in UTF-8, so a third of the heading's size is its length in
  // characters. Half a W is allowed for each character: a code of 10 gives 5 W plus 24 pixels, and
  // one of 40 is cut to 24 and gives 12 W plus 24.
  grid_->setColumnWidth(0, fm.horizontalAdvance(QLatin1Char('W')) *
                               std::max<int>(codeChars, int(t.codeHeading.size() / 3)) / 2 +
                               24);
  if (!t.moreColumns.empty()) {
    grid_->setColumnWidth(1, fm.averageCharWidth() * 30);
    // Columns 0 and 1 are code and name, so grid column c shows extra column c - 2.
    for (int c = 2; c < model_->columnCount(); ++c)
      grid_->setColumnWidth(c, fm.horizontalAdvance(q(t.moreColumns[size_t(c - 2)].heading)) + 24);
  }
  int columnsWidth = 30;  // room for the scroll bar
  for (int c = 0; c < model_->columnCount(); ++c) columnsWidth += grid_->columnWidth(c);
  // With code and name alone the width is 70 average characters. With more columns it grows to
  // their sum if that is larger, so they show without scrolling sideways.
  grid_->setMinimumSize(std::max(fm.averageCharWidth() * 70, t.moreColumns.empty() ? 0 : columnsWidth),
                        fm.height() * 16);
  platform::showMessageOnFocus(grid_, q(t.gridMessage));
  grid_->installEventFilter(this);
  layout->addWidget(grid_);
  connect(grid_, &QTableView::doubleClicked, this, [this] { rowDoubleClicked(); });
  // setModel gives the grid a new selection model, so this connection has to come after it.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { followGrid(); });

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  buttons->addWidget(addButton("chooseButton", t.chooseCaption.c_str(), common::kChooseMessage, &CodeTableDialog::choose));
  buttons->addWidget(addButton("searchButton", common::kSearchCaption, t.searchMessage, &CodeTableDialog::search));
  // Add and edit pass no method, because edit takes an argument that the shared connection cannot
  // supply. Each connects its own lambda.
  QPushButton* add = addButton("addButton", common::kAddCaption, t.addMessage, nullptr);
  connect(add, &QPushButton::clicked, this, [this] { edit(true); });
  buttons->addWidget(add);
  editButton_ = addButton("editButton", common::kEditCaption, t.editMessage, nullptr);
  connect(editButton_, &QPushButton::clicked, this, [this] {
    if (screen_.editAllowed()) edit(false);
  });
  buttons->addWidget(editButton_);
  QPushButton* del = addButton("deleteButton", common::kDeleteCaption, t.deleteMessage, &CodeTableDialog::toggleDeletion);
  buttons->addWidget(del);
  buttons->addWidget(addButton("topButton", common::kTopCaption, common::kTopMessage, &CodeTableDialog::top));
  buttons->addWidget(addButton("bottomButton", common::kBottomCaption, common::kBottomMessage, &CodeTableDialog::bottom));
  // Rights are read once, when the screen opens.
  const bool change = screen_.canChange();
  add->setEnabled(change);
  editButton_->setEnabled(change);
  del->setEnabled(change);

  // Comes last, when the grid and its connections are ready, and highlights the record the screen
  // was opened on.
  refresh(false);
}

QPushButton* CodeTableDialog::addButton(const char* name, const char* caption, const std::string& message,
                                        void (CodeTableDialog::*act)()) {
  auto* b = new QPushButton(QString::fromUtf8(caption), this);
  b->setObjectName(QString::fromLatin1(name));
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one of
  // them. With both settings off, Enter is left to keyPressEvent.
  b->setAutoDefault(false);
  b->setDefault(false);
  platform::showMessageOnFocus(b, q(message));
  if (act) connect(b, &QPushButton::clicked, this, act);
  return b;
}

// With no current row, row() is -1 and the record number 0 means there is nothing to follow. The
// comparison with recno() also ends the circle with refresh: setting the highlight calls this
// method, which finds the record already in place.
void CodeTableDialog::followGrid() {
  const uint32_t r = model_->recnoAt(grid_->currentIndex().row());
  if (r != 0 && r != screen_.recno()) (void)screen_.area().goTo(r);
}

// Reload is true after the data may have changed and false after a mere move. A negative row means
// the model does not hold the record, and the highlight then stays where it is.
void CodeTableDialog::refresh(bool reload) {
  if (reload) model_->reload();
  const int row = model_->rowOf(screen_.recno());
  if (row >= 0) {
    const QModelIndex index = model_->index(row, 0);
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->scrollTo(index);
  }
  grid_->viewport()->update();
}

void CodeTableDialog::choose() {
  if (screen_.choose()) accept();
}

void CodeTableDialog::search() {
  screen_.search();
  refresh(false);
}

// A hook replaces the edit dialog completely, the refresh included. Otherwise the grid is reloaded
// however the dialog ended, since its result is not looked at here.
void CodeTableDialog::edit(bool add) {
  if (editHook) {
    editHook(*this, add);
    return;
  }
  EditDialog dialog(screen_, add, font_, this);
  dialog.exec();
  refresh(true);
}

void CodeTableDialog::toggleDeletion() {
  screen_.toggleDeletion();
  refresh(true);
}

void CodeTableDialog::top() {
  screen_.top();
  refresh(false);
}

void CodeTableDialog::bottom() {
  screen_.bottom();
  refresh(false);
}

// The record is brought to the highlighted row first, as the screen judges the double click by its
// current record. The edit button's state carries the rights read at opening, so a user without
// them gets no dialog this way either.
void CodeTableDialog::rowDoubleClicked() {
  followGrid();
  switch (screen_.doubleClick()) {
    case CodeTableScreen::DoubleClick::Close:
      accept();
      break;
    case CodeTableScreen::DoubleClick::Edit:
      if (editButton_->isEnabled()) edit(false);
      break;
    case CodeTableScreen::DoubleClick::Nothing:
      break;
  }
}

// Enter stops here even when nothing is chosen. Other keys go on to QDialog, where Escape closes
// the window.
void CodeTableDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter chooses in lookup mode only; elsewhere it does nothing here.
    if (screen_.mode() == Mode::Lookup && screen_.enter()) accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The grid has the focus and would handle Enter itself, so the key is caught before it gets there.
// Returning true keeps it from the grid, and all other events pass through.
bool CodeTableDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      keyPressEvent(key);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace quiln::masterdata
