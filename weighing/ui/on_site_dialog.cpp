/*
 * Runs a modal list of waiting trucks that narrows while a ticket number or plate is typed, and
 * returns the index of the chosen entry in list.entries(), or an empty optional when the dialog is
 * closed without a choice. fill() asks the list for the matching indexes, keeps them in shown and
 * draws one table row for each. Enter, row activation, double click and the choose button all end
 * in choose(), which turns the table row back into an entry index through shown and accepts the
 * dialog.
 */
#include "weighing/ui/on_site_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/settings.h"
#include "platform/ports/sound.h"
#include "platform/text/tis620_text.h"
#include "runtime/text/date.h"
#include "weighing/entry_text.h"
#include "weighing/on_site_list.h"
#include "weighing/ui/entry_fields.h"

namespace quiln::weighing {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

std::optional<size_t> OnSiteDialog::run(WeighingScreen& screen, const OnSiteList& list) {
  const std::string picture = screen.settings().CWFORMAT;
  QDialog dialog(parent_);
  dialog.setObjectName(QStringLiteral("onSiteDialog"));
  dialog.setWindowTitle(u("  รถในลาน รอชั่งครั้งที่สอง"));
  auto* caption = new QLabel(u("เลขที่/ทะเบียนรถ"), &dialog);
  QLineEdit* text = textField(&dialog, "onSiteText", 40, false, [this] { sound_.tone(900, 1); });
  caption->setBuddy(text);

  const QStringList headers = {u("เลขที่"), u("ทะเบียนรถ"), u("บริษัท"), u("ชื่อบริษัท"), u("สินค้า"),
                               u("ชั่งครั้งแรก"), u("วันที่/เวลา"), u("รอมาแล้ว")};
  auto* table = new QTableWidget(0, int(headers.size()), &dialog);
  table->setObjectName(QStringLiteral("onSiteList"));
  table->setHorizontalHeaderLabels(headers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->setStyleSheet(QStringLiteral("QHeaderView::section { background: red; color: white; }"));

  // Row r of the table stands for list.entries()[shown[r]]. With shown = {4, 9}, choosing row 1
  // returns 9, not 1, so shown and the rows must change together.
  std::vector<size_t> shown;
  // The typed text is turned into TIS-620 before matching, the encoding the entry fields are read
  // from below.
  auto fill = [&] {
    shown = list.matching(platform::toTis620(text->text()));
    table->setRowCount(int(shown.size()));
    for (int r = 0; r < int(shown.size()); ++r) {
      const OnSiteEntry& e = list.entries()[shown[size_t(r)]];
      const data::OnSiteRow& w = e.row;
      // The padding from the weight picture is trimmed before the label is added: "G" in taken
      // marks a gross weight, any other value is labelled as tare.
      const QString weight = QString::fromLatin1(showWeight(w.weight, picture).c_str()).trimmed() +
                             (w.taken == 'G' ? u(" รวม") : u(" ภาชนะ"));
      const QString cells[] = {
          platform::fromTis620Field(w.ticket), platform::fromTis620Field(w.plate), platform::fromTis620Field(w.company), platform::fromTis620Field(e.companyName),
          platform::fromTis620Field(w.product) + u(" ") + platform::fromTis620Field(e.productName), weight,
          QString::fromLatin1(text::dtoc(w.date).c_str()) + u(" ") + platform::fromTis620Field(w.time),
          QString::fromUtf8(waitedText(e.minutes).c_str())};
      for (int c = 0; c < int(std::size(cells)); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (c == 5) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the item and deletes the one that stood in the cell, so
        // refilling on each keystroke leaks nothing.
        table->setItem(r, c, item);
      }
    }
    // Selecting the first row also makes it current, so the choose button works without a click in
    // the list.
    if (!shown.empty()) table->selectRow(0);
  };
  fill();
  table->resizeColumnsToContents();

  std::optional<size_t> chosen;
  auto choose = [&](int row) {
    // currentRow() is -1 when the table has no current row, for example after a search that found
    // nothing. The dialog then stays open.
    if (row < 0 || row >= int(shown.size())) return;
    chosen = shown[size_t(row)];
    dialog.accept();
  };
  QObject::connect(text, &QLineEdit::textEdited, &dialog, [&] { fill(); });
  // A scanner ends the number with Enter: one line found opens at once.
  QObject::connect(text, &QLineEdit::returnPressed, &dialog, [&] {
    // With several matches Enter only moves to the list, where the arrow keys and a second Enter
    // pick the row.
    if (shown.size() == 1) {
      choose(0);
    } else if (shown.empty()) {
      sound_.tone(900, 1);
    } else {
      table->setFocus();
    }
  });
  QObject::connect(table, &QTableWidget::activated, &dialog, [&](const QModelIndex& i) { choose(i.row()); });
  QObject::connect(table, &QTableWidget::doubleClicked, &dialog, [&](const QModelIndex& i) { choose(i.row()); });

  auto* ok = new QPushButton(u("เลือ&ก"), &dialog);
  ok->setObjectName(QStringLiteral("chooseButton"));
  auto* close = new QPushButton(u("&ปิด"), &dialog);
  close->setObjectName(QStringLiteral("closeButton"));
  // Without this, Enter in the text field would also press a button of the dialog, on top of the
  // returnPressed handling above.
  for (QPushButton* b : {ok, close}) b->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] { choose(table->currentRow()); });
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(caption);
  top->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  // This counts the whole list and stays the same while the rows are filtered.
  buttons->addWidget(new QLabel(list.entries().empty() ? u("ไม่มีรถรอชั่งครั้งที่สอง")
                                                       : u("รถในลาน %1 รายการ").arg(list.entries().size()),
                                &dialog));
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(top);
  layout->addWidget(table, 1);
  layout->addLayout(buttons);
  dialog.resize(820, 420);
  text->setFocus();
  dialog.exec();
  return chosen;
}

}  // namespace quiln::weighing
