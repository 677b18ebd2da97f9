#include "audit/screen/ui/audit_dialog.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <vector>

#include "audit/screen/audit_screen.h"
#include "data/access.h"
#include "platform/grid/area_model.h"
#include "platform/ports/clock.h"
#include "platform/qt/control_hooks.h"
#include "platform/ports/ui.h"
#include "platform/text/tis620_text.h"
#include "runtime/rdd/workarea.h"
#include "runtime/text/tis620.h"

namespace quiln::audit {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

struct Column {
  const char* heading;
  const char* field;
  int width;
};
const Column kColumns[] = {{"วันที่", "DATE", 100},       {"เวลา", "TIME", 60},         {"เลขที่", "TICKET", 110},
                           {"พนักงาน", "STAFF", 80},     {"รายการ", "DESCRIP", 140},   {"ข้อมูลเดิม", "OLDDATA", 140},
                           {"ข้อมูลใหม่", "NEWDATA", 140}};

// A column's text as the table holds it: dates as dd/mm/yyyy, texts converted from TIS-620.
std::vector<platform::AreaColumn> auditColumns() {
  std::vector<platform::AreaColumn> out;
  for (const Column& c : kColumns) {
    out.push_back({u(c.heading), c.width, Qt::AlignLeft | Qt::AlignVCenter, [field = c.field](rdd::WorkArea& a) {
                     auto v = a.get(field);
                     if (!v) return QString();
                     if (v->type == dbf::FieldType::Date) return QString::fromStdString(text::dtoc(v->date));
                     return platform::fromTis620(v->text);
                   }});
  }
  return out;
}

struct Range {
  text::Date from, to;
};

std::optional<Range> askRange(QWidget* parent, const QString& title, text::Date today, const QFont& font) {
  QDialog d(parent);
  d.setObjectName(QStringLiteral("rangeDialog"));
  d.setWindowTitle(title);
  d.setFont(font);
  auto* form = new QFormLayout(&d);
  const text::Ymd y = text::toYmd(today);
  auto make = [&](const char* name) {
    auto* e = new QDateEdit(QDate(y.year, y.month, y.day), &d);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    e->setCalendarPopup(true);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  QDateEdit* from = make("fromDate");
  QDateEdit* to = make("toDate");
  form->addRow(u("เ&ริ่มต้น"), from);
  form->addRow(u("&จนถึง"), to);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(u("&ตกลง"), &d);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(u("&ยกเลิก"), &d);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  row->addWidget(ok);
  row->addWidget(cancel);
  form->addRow(row);
  QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  auto conv = [](const QDate& q) { return text::fromYmd(q.year(), q.month(), q.day()); };
  return Range{conv(from->date()), conv(to->date())};
}

}  // namespace

void showAuditDialog(QWidget* parent, AuditScreen& screen, const std::string& trustee, const QFont& font,
                     std::function<void(int from, int to)> report) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("auditDialog"));
  dialog.setWindowTitle(u("บันทึกการแก้ไขข้อมูลการชั่ง"));
  dialog.setFont(font);
  auto* layout = new QVBoxLayout(&dialog);
  platform::AreaModel model(screen.area(), auditColumns(), [](const Status& s, const std::string& operation) {
    data::raiseTableError(s, operation);
  });
  auto* grid = new QTableView(&dialog);
  grid->setObjectName(QStringLiteral("auditGrid"));
  grid->setModel(&model);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->hide();
  platform::showMessageOnFocus(grid, u("รายการบันทึกการแก้ไขข้อมูล"));
  grid->setStyleSheet(QStringLiteral("QHeaderView::section { color: white; background: red; }"
                                     "QTableView { selection-background-color: green; selection-color: black; }"));
  for (int c = 0; c < 7; ++c) grid->setColumnWidth(c, kColumns[c].width);
  grid->setMinimumSize(790, 360);
  layout->addWidget(grid);

  auto showCurrent = [&] {
    if (!screen.isOpen()) return;
    const int row = model.rowOfCurrent();
    if (row >= 0) grid->selectRow(row);
    else grid->clearSelection();
  };
  QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, &dialog,
                   [&](const QModelIndex& current) {
                     if (current.isValid() && screen.isOpen()) model.moveTo(current.row());
                   });

  auto* row = new QHBoxLayout;
  auto button = [&](const char* caption, const char* name, const char* tip) {
    auto* b = new QPushButton(u(caption), &dialog);
    b->setObjectName(QString::fromLatin1(name));
    platform::showMessageOnFocus(b, u(tip));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  // Alt+ล is the bottom's, so delete takes บ and top ด (ลบ has no other letter).
  QPushButton* top = button("บนสุ&ด", "topButton", "ไปยังตำแหน่งข้อมูลแรกสุด");
  QPushButton* bottom = button("&ล่างสุด", "bottomButton", "ไปยังตำแหน่งข้อมูลหลังสุด");
  QPushButton* print = button("&พิมพ์", "printButton", "ส่วนการพิมพ์รายงานการแก้ไขข้อมูล");
  QPushButton* copy = button("&สำเนา", "copyButton", "ทำสำเนาการบันทึกข้อมูลการแก้ไข");
  QPushButton* del = button("ล&บ", "deleteButton", "ทำการลบบันทึกข้อมูลการแก้ไข");
  QPushButton* exit = button("&ออก", "exitButton", "ออกจากส่วนบันทึกข้อมูลการแก้ไข");
  auto* search = new QLineEdit(&dialog);
  search->setObjectName(QStringLiteral("searchEdit"));
  search->setMaxLength(40);
  row->addWidget(search);
  QPushButton* find = button("&ค้นหา", "findButton", "ส่วนทำการค้นหาข้อมูลบันทึกการแก้ไขข้อมูล");
  layout->addLayout(row);

  const bool browsing = AuditScreen::browsingButtons(trustee);
  for (QPushButton* b : {top, bottom, print}) b->setEnabled(browsing);

  platform::Ui& ui = screen.tablesUi();
  const text::Date today = screen.today();
  QObject::connect(top, &QPushButton::clicked, &dialog, [&] {
    screen.top();
    showCurrent();
  });
  QObject::connect(bottom, &QPushButton::clicked, &dialog, [&] {
    screen.bottom();
    showCurrent();
  });
  QObject::connect(print, &QPushButton::clicked, &dialog, [&] {
    auto r = askRange(&dialog, u("  พิมพ์บันทึกการแก้ไข"), today, font);
    if (!r) return;
    if (report) {
      report(r->from, r->to);
    } else {
      ui.information(u("รายงานบันทึกการแก้ไขยังไม่พร้อมใช้งานในรุ่นนี้ ใช้ปุ่ม สำเนา เพื่อส่งออกเป็นแฟ้มแทน"),
                     u("  พิมพ์บันทึกการแก้ไข"));
    }
    screen.top();
    model.rebind(screen.area());
    showCurrent();
  });
  QObject::connect(copy, &QPushButton::clicked, &dialog, [&] {
    auto r = askRange(&dialog, u("  สำเนาบันทึกการแก้ไข"), today, font);
    if (!r) return;
    screen.save(r->from, r->to);
    showCurrent();
  });
  QObject::connect(del, &QPushButton::clicked, &dialog, [&] {
    auto r = askRange(&dialog, u("  ลบบันทึกการแก้ไข"), today, font);
    if (!r) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    screen.purge(r->from, r->to);
    QApplication::restoreOverrideCursor();
    if (!screen.isOpen()) {
      dialog.reject();
      return;
    }
    model.rebind(screen.area());
    showCurrent();
  });
  QObject::connect(exit, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(find, &QPushButton::clicked, &dialog, [&] {
    screen.find(text::utf8ToTis620(search->text().toStdString()));
    showCurrent();
    grid->setFocus();
  });
  showCurrent();
  dialog.exec();
  screen.close();
}

}  // namespace quiln::audit
