/*
 * Builds the report window and carries values between its line edits and the selection of the
 * ReportScreen. Leaving a code field writes the fields to the selection, lets CDPOPUP check that
 * one code, and shows the selection again; a code that needs choosing opens a list through
 * CodeTableList. OK and Excel store the fields in the same way before they run the report. Fields
 * and variables are tied together by the object name of the edit, so a name must agree in the
 * constructor, store() and refresh().
 */
#include "reports/ui/report_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/control_hooks.h"
#include "platform/text/tis620_text.h"
#include "reports/report_screen.h"
#include "runtime/rdd/workarea.h"

namespace quiln::reports {

namespace {

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

// Codes are held at the full width of their field: "SC" at width 8 becomes "SC" and six blanks.
// Longer text is returned unchanged, not cut.
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

}  // namespace

// The screen is kept by reference and must outlive the dialog. The order in which fields are
// created is the order in which they are laid out and stored.
ReportDialog::ReportDialog(ReportScreen& screen, const QString& thirdLabel, std::function<void()> printerSetup,
                           QWidget* parent)
    : QDialog(parent), screen_(screen) {
  setWindowTitle(qs("ส่วนการจัดทำรายงาน"));
  setObjectName(QStringLiteral("reportDialog"));
  auto* grid = new QGridLayout;
  int row = 0;
  // Captures row by reference, so a label lands in the row being built. The buddy makes the letter
  // after & in the label move the focus to that field.
  auto label = [&](const QString& text, QLineEdit* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    grid->addWidget(l, row, 0);
  };
  // Lays out a begin and an end field in one row and moves on to the next; the label's shortcut
  // leads to the begin field.
  auto pair = [&](const QString& text, const char* beg, const char* end, int width, const QString& mask) {
    QLineEdit* a = addEdit(beg, width, mask);
    QLineEdit* b = addEdit(end, width, mask);
    label(text, a);
    grid->addWidget(a, row, 1);
    grid->addWidget(b, row, 2);
    ++row;
    return std::pair{a, b};
  };
  QLineEdit* rep = addEdit("cRepNam", 8, {});
  label(qs("&รายงาน"), rep);
  grid->addWidget(rep, row++, 1);
  QLineEdit* eject = addEdit("cEject", 1, {});
  label(qs("&ขึ้นหน้าใหม่"), eject);
  grid->addWidget(eject, row++, 1);
  pair(qs("ลำดับเ&ข้า"), "cNumBeg", "cNumEnd", 10, QStringLiteral("9999999999"));
  pair(qs("&วันที่"), "dDayBeg", "dDayEnd", 10, QStringLiteral("99/99/9999"));
  pair(qs("เ&วลา"), "cTimBeg", "cTimEnd", 8, QStringLiteral("99:99:99"));
  auto typ = pair(qs("&ประเภท"), "cTypBeg", "cTypEnd", 10, {});
  auto com = pair(qs("&บริษัท"), "cComBeg", "cComEnd", 10, {});
  auto pro = pair(qs("&สินค้า"), "cProBeg", "cProEnd", 20, {});
  auto tab = pair(qs("&") + thirdLabel, "cTabBeg", "cTabEnd", 10, {});

  meter_ = new QProgressBar;
  meter_->setObjectName(QStringLiteral("nActual"));
  meter_->setRange(0, 100);
  grid->addWidget(meter_, row++, 0, 1, 3);

  auto* print = new QPushButton(qs("การ&พิมพ์"));
  print->setObjectName(QStringLiteral("printButton"));
  auto* excel = new QPushButton(qs("บันทึก &Excel"));
  excel->setObjectName(QStringLiteral("excelButton"));
  auto* ok = new QPushButton(qs("&ตกลง"));
  ok->setObjectName(QStringLiteral("okButton"));
  auto* cancel = new QPushButton(qs("&ยกเลิก"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setFocusPolicy(Qt::NoFocus);  // cancelling leaves no field, so runs no check
  // Kept because leaveCode() sends the focus here after the last code field.
  ok_ = ok;
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(print);
  buttons->addWidget(excel);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Each code field's check, run on every leaving, moves on to the next code field; the last one
  // to OK.
  platform::onLeaving(rep, [this, eject] { leaveCode(5, "cRepNam", eject); });
  // Anything but Y or N, in either case, beeps and brings the focus back, and this handler then
  // stores nothing. An accepted value goes to the selection through store().
  platform::onLeaving(eject, [this, eject] {
    const QString v = eject->text().trimmed().toUpper();
    if (v != QStringLiteral("Y") && v != QStringLiteral("N")) {
      QApplication::beep();
      eject->setFocus();
      return;
    }
    store();
  });
  // The number is the code table handed to CDPOPUP and on to CodeTableList::pick(); both ends of a
  // range share it. The last entry has no next field, which leaveCode() takes as OK.
  const std::tuple<int, QLineEdit*, const char*, QLineEdit*> codes[] = {
      {1, typ.first, "cTypBeg", typ.second}, {1, typ.second, "cTypEnd", com.first},
      {2, com.first, "cComBeg", com.second}, {2, com.second, "cComEnd", pro.first},
      {3, pro.first, "cProBeg", pro.second}, {3, pro.second, "cProEnd", tab.first},
      {4, tab.first, "cTabBeg", tab.second}, {4, tab.second, "cTabEnd", nullptr}};
  for (const auto& [table, edit, variable, next] : codes) {
    // The captures copy the loop's values, because the handlers run long after the loop is over.
    // The variable names are string literals, so their pointers stay valid.
    platform::onLeaving(edit, [this, table = table, variable = variable, next = next] { leaveCode(table, variable, next); });
  }
  // An empty std::function would throw when called, and a dialog may be made without a printer
  // setup.
  connect(print, &QPushButton::clicked, this, [printerSetup] {
    if (printerSetup) printerSetup();
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    store();
    // The report list, when the field holds no code, opens before the busy cursor.
    screen_.CDPOPUP(5, "cRepNam");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack up, so each one set needs its own restore on the error path too;
    // otherwise the whole application would keep the wait cursor.
    try {
      screen_.ok();
    } catch (...) {
      QApplication::restoreOverrideCursor();
      throw;
    }
    QApplication::restoreOverrideCursor();
    accept();
  });
  // Beside the preview: the columnar report as an Excel file; the screen closes once it is saved.
  connect(excel, &QPushButton::clicked, this, [this] {
    store();
    // The list may have put a code into the selection. It is shown at once, since the dialog stays
    // open if the user cancels the file name.
    screen_.CDPOPUP(5, "cRepNam");
    refresh();
    QString path = QFileDialog::getSaveFileName(this, qs("บันทึกเป็น Excel"), QString(), qs("Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    // "week" becomes "week.xlsx", while "week.XLSX" is kept as typed.
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunOutcome saved = RunOutcome::Stopped;
    try {
      saved = screen_.saveExcel(path.toLocal8Bit().toStdString());
    } catch (...) {
      QApplication::restoreOverrideCursor();
      throw;
    }
    QApplication::restoreOverrideCursor();
    // Any other outcome leaves the dialog open with its values, so the user can change them and
    // try again.
    if (saved == RunOutcome::Printed) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // REPCREATE calls this from inside its scan when the percentage changes. Processing events
  // repaints the bar during the run; user input is held back so that no click can start a second
  // run in the middle of the first.
  screen_.meterMoved = [this] {
    meter_->setValue(static_cast<int>(screen_.selection().nActual));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  refresh();
}

// The maximum length set here is also the width to which store() pads a code, so changing it
// changes the stored value.
QLineEdit* ReportDialog::addEdit(const char* name, int width, const QString& mask) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  if (!mask.isEmpty()) e->setInputMask(mask);
  e->setMaxLength(width);
  e->setMinimumWidth(fontMetrics().horizontalAdvance(QString(width + 2, QLatin1Char('W'))));
  if (mask.isEmpty())
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {  // picture "@!"
      // setText() puts the cursor at the end and clears the modified flag, so both are set again;
      // without this, typing in the middle of a code would jump to its end. It does not emit
      // textEdited, so the handler does not call itself.
      const int at = e->cursorPosition();
      e->setText(t.toUpper());
      e->setCursorPosition(at);
      e->setModified(true);
    });
  edits_.push_back(e);
  return e;
}

// Writes all fields, not just the one being left. Texts become TIS-620, one byte for each
// character, so a width in characters is also the width in bytes. An empty cEject is stored as N,
// and a name that screen_.variable() does not know is skipped.
void ReportDialog::store() {
  ReportSelection& s = screen_.selection();
  for (QLineEdit* e : edits_) {
    const std::string name = e->objectName().toStdString();
    const std::string value = platform::toTis620(e->text());
    if (name == "dDayBeg") s.dDayBeg = text::ctod(value);
    else if (name == "dDayEnd") s.dDayEnd = text::ctod(value);
    else if (name == "cEject") s.cEject = value.empty() ? std::string("N") : value.substr(0, 1);
    else if (name == "cNumBeg") s.cNumBeg = value;
    else if (name == "cNumEnd") s.cNumEnd = value;
    else if (name == "cTimBeg") s.cTimBeg = value;
    else if (name == "cTimEnd") s.cTimEnd = value;
    else if (std::string* v = screen_.variable(name)) *v = padded(value, static_cast<size_t>(e->maxLength()));
  }
}

// The order matters: CDPOPUP works on the selection, so the field is stored first and shown again
// afterwards. Leaving a blank cRepNam may thus open the report list and come back with "DAILY" in
// the field. The focus is set last, when any list has closed.
void ReportDialog::leaveCode(int table, const char* variable, QLineEdit* next) {
  store();
  screen_.CDPOPUP(table, variable);
  refresh();
  if (next) next->setFocus();
  else ok_->setFocus();
}

// Trailing blanks are taken off, so "SCOMP" and its padding shows as five letters. With the
// padding left in, the field would be at its maximum length and refuse further typing.
void ReportDialog::refresh() {
  const ReportSelection& s = screen_.selection();
  for (QLineEdit* e : edits_) {
    const std::string name = e->objectName().toStdString();
    std::string value;
    if (name == "dDayBeg") value = text::dtoc(s.dDayBeg);
    else if (name == "dDayEnd") value = text::dtoc(s.dDayEnd);
    else if (name == "cEject") value = s.cEject;
    else if (name == "cNumBeg") value = s.cNumBeg;
    else if (name == "cNumEnd") value = s.cNumEnd;
    else if (name == "cTimBeg") value = s.cTimBeg;
    else if (name == "cTimEnd") value = s.cTimEnd;
    else if (const std::string* v = screen_.variable(name)) value = *v;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    e->setText(platform::fromTis620(value));
    e->setModified(false);
  }
  meter_->setValue(static_cast<int>(s.nActual));
}

void CodeTableList::pick(int table, rdd::WorkArea& area) {
  // The screen opens on the record CDPOPUP found: the typed code's first match, else the first.
  const std::string start = area.eof() ? std::string() : area.get("CODE").value().text;
  // The numbers 1 to 4 are cast straight to core::CodeKind, so the two numberings must stay in
  // step. Report codes have no picker entry and open their table directly; other numbers do
  // nothing.
  if (table >= 1 && table <= 4) {
    picker_.pick(static_cast<core::CodeKind>(table), start);
  } else if (table == 5) {
    masterdata::showCodeTable(masterdata::Member::RepList, setup_, start, false);
  }
}

}  // namespace quiln::reports
