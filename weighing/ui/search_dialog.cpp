/*
 * Lists the records of the screen's head work area in a modal grid and keeps three things in step:
 * the grid's current row, the area's current record and the position the screen knows. A row
 * change in the grid moves the area and then reports the position. The top and bottom buttons and
 * the search text work the other way: they move the area first, and showCurrent() then selects the
 * matching row. Nothing is returned, since the record left current in the shared area is the
 * result.
 */
#include "weighing/ui/search_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/settings.h"
#include "platform/qt/control_hooks.h"
#include "platform/text/tis620_text.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/date.h"
#include "weighing/entry_text.h"
#include "data/access.h"
#include "platform/grid/area_model.h"
#include "weighing/ui/entry_fields.h"

namespace quiln::weighing {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// The result of exec() is not used, so the choose button, a double click and Esc all leave the
// ticket on the row last moved to. The record that was current before is not restored.
void SearchDialog::run(WeighingScreen& screen) {
  const std::string picture = screen.settings().CWFORMAT;
  rdd::WorkArea& head = screen.head();
  QDialog dialog(parent_);
  dialog.setObjectName(QStringLiteral("searchDialog"));
  dialog.setWindowTitle(u("ข้อมูลการชั่งน้ำหนัก"));
  // The returned reader keeps only the pointer f, so the name must outlive the model. The string
  // literals passed below do.
  auto field = [](const char* f) {
    return [f](rdd::WorkArea& a) { return platform::fromTis620Field(a.get(f).value().text); };
  };
  std::vector<platform::AreaColumn> columns = {
      {u("  เลขที่"), 100, Qt::AlignLeft | Qt::AlignVCenter, field("TICKET")},
      {u("  วันที่"), 100, Qt::AlignLeft | Qt::AlignVCenter,
       [](rdd::WorkArea& a) { return QString::fromLatin1(text::dtoc(a.get("DATE").value().date).c_str()); }},
      {u("  เวลา"), 80, Qt::AlignLeft | Qt::AlignVCenter, field("TIME")},
      {u("  บริษัท"), 100, Qt::AlignLeft | Qt::AlignVCenter, field("COMPANY")},
      {u("  ") + platform::fromTis620(screen.settings().CRMK1), 100, Qt::AlignLeft | Qt::AlignVCenter,
       field("REMARK1")},
      {u("น้ำหนัก  "), 100, Qt::AlignRight | Qt::AlignVCenter, [picture](rdd::WorkArea& a) {
         // The net weight is worked out for each row: GROSS 15000 and TARE 5000 show as 10000 in
         // the weight picture.
         return QString::fromLatin1(
             showWeight(a.get("GROSS").value().number - a.get("TARE").value().number, picture).c_str());
       }},
  };
  platform::AreaModel model(head, columns, data::raiseTableError);
  auto* view = new QTableView(&dialog);
  view->setObjectName(QStringLiteral("ticketList"));
  view->setModel(&model);
  // setItemDelegate() does not take ownership, so the view is also made the parent.
  view->setItemDelegate(new platform::RowColours(view));
  platform::showMessageOnFocus(view, u("ข้อมูลการชั่งน้ำหนัก"));
  for (size_t i = 0; i < columns.size(); ++i) view->setColumnWidth(int(i), columns[i].width);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->setStyleSheet(QStringLiteral("QTableView { }"
                                     "QHeaderView::section { background: red; color: white; }"));
  // Set while showCurrent() selects a row, so that the row-change handler below does not take it
  // for a move by the user and move the area again.
  bool syncing = false;
  auto showCurrent = [&] {
    syncing = true;
    // Positions count from 1 and rows from 0: position 7 selects row 6. At position 0 there is no
    // row to show and the selection stays as it is.
    const uint64_t pos = screen.position();
    if (pos > 0) {
      const QModelIndex i = model.index(int(pos - 1), 0);
      view->setCurrentIndex(i);
      view->scrollTo(i);
    }
    syncing = false;
  };
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, &dialog,
                   [&](const QModelIndex& i) {
                     if (syncing || !i.isValid()) return;
                     // The screen learns the new position only if the area really moved; row 0 is
                     // reported as position 1.
                     if (model.moveTo(i.row())) screen.knowPosition(uint64_t(i.row()) + 1);
                   });
  QObject::connect(view, &QTableView::doubleClicked, &dialog, &QDialog::accept);

  // Not "เ&ลือก": Alt+ล belongs to "&ล่างสุด".
  auto* choose = new QPushButton(u("เลือ&ก"), &dialog);
  choose->setObjectName(QStringLiteral("chooseButton"));
  platform::showMessageOnFocus(choose, u("เลือกข้อมูลนี้"));
  auto* top = new QPushButton(u("&บนสุด"), &dialog);
  top->setObjectName(QStringLiteral("topButton"));
  platform::showMessageOnFocus(top, u("ไปตำแหน่งบนสุดของแฟ้มข้อมูล"));
  auto* bottom = new QPushButton(u("&ล่างสุด"), &dialog);
  bottom->setObjectName(QStringLiteral("bottomButton"));
  platform::showMessageOnFocus(bottom, u("ไปตำแหน่งล่างสุดของแฟ้มข้อมูล"));
  QLineEdit* text = textField(&dialog, "searchText", 20, false, [] {});
  // Enter in the search field must not press the choose button and close the dialog.
  for (QPushButton* b : {choose, top, bottom}) b->setAutoDefault(false);
  QObject::connect(choose, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(top, &QPushButton::clicked, &dialog, [&] {
    (void)head.goTop();
    screen.knowPosition(1);
    showCurrent();
  });
  QObject::connect(bottom, &QPushButton::clicked, &dialog, [&] {
    (void)head.goBottom();
    // The last row's position is taken from the record count: 250 records give position 250, row
    // 249. If the count cannot be had, the known position is left alone.
    if (auto n = head.recordCount()) screen.knowPosition(*n);
    showCurrent();
  });
  platform::onLeaving(text, [&] {
    // Focus can also leave the field because the dialog is closing. A search then would move the
    // ticket just chosen.
    if (!dialog.isVisible()) return;
    screen.PROCSEEKS(platform::toTis620(text->text().trimmed()));
    showCurrent();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(choose);
  buttons->addWidget(top);
  buttons->addWidget(bottom);
  buttons->addWidget(text);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(view);
  layout->addLayout(buttons);
  dialog.resize(640, 420);
  // The list opens on the screen's present ticket, with the focus in the grid so that the arrow
  // keys move from there.
  showCurrent();
  view->setFocus();
  dialog.exec();
}

}  // namespace quiln::weighing
