/*
 * Builds and runs the modal dialog for one weighing line. The widgets are a view of the screen's
 * line variables: typing writes straight into them, while look-ups and weighings change them
 * through the screen, after which show() copies them back to the fields. Cancelling undoes nothing
 * here; the caller learns from the returned value whether to save, save and print, or drop the
 * line. The lambdas capture run's locals by reference, which holds because exec() keeps run on the
 * stack while the dialog is open.
 */
#include "weighing/ui/line_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/settings.h"
#include "platform/ports/sound.h"
#include "platform/qt/control_hooks.h"
#include "platform/text/tis620_text.h"
#include "weighing/entry_text.h"
#include "weighing/ui/entry_fields.h"

namespace quiln::weighing {

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString weightText(double v, const std::string& picture) {
  return QString::fromLatin1(showWeight(v, picture).c_str()).trimmed();
}

// Fills up to the width with spaces, so "P1" at width 20 gets 18 of them. A longer text is
// returned uncut.
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

LineDialogEnd LineDialog::run(WeighingScreen& screen, bool isNew) {
  const core::Settings& st = screen.settings();
  const std::string picture = st.CWFORMAT;
  // A reference, not a copy, so each edit below is at once visible to the screen's own
  // calculations.
  LineVars& v = screen.line();
  QDialog dialog(parent_);
  dialog.setObjectName(QStringLiteral("lineDialog"));
  dialog.setWindowTitle(isNew ? u("  เพิ่มรายการใหม่") : u("  แก้ไขรายการเดิม"));
  auto refuse = [this] { sound_.tone(900, 1); };
  auto* grid = new QGridLayout;
  int row = 0;
  // Puts the label in the current grid row without moving on; the last widget placed in a row
  // advances the counter with row++.
  auto caption = [&](const QString& t) { grid->addWidget(new QLabel(t, &dialog), row, 0); };

  caption(u("ลำดับที่"));
  QLineEdit* item = textField(&dialog, "cdItem", 4, false, refuse);
  grid->addWidget(item, row++, 1);
  caption(u("สินค้า"));
  QLineEdit* product = textField(&dialog, "cdProduct", 20, true, refuse);
  QLineEdit* productName = textField(&dialog, "cdProName", 50, false, refuse);
  grid->addWidget(product, row, 1);
  grid->addWidget(productName, row++, 2);
  caption(platform::fromTis620(st.CRMK4));
  QLineEdit* remark1 = textField(&dialog, "cdRemark1", 20, false, refuse);
  grid->addWidget(remark1, row++, 1, 1, 2);
  caption(platform::fromTis620(st.CRMK5));
  QLineEdit* remark2 = textField(&dialog, "cdRemark2", 20, false, refuse);
  grid->addWidget(remark2, row++, 1, 1, 2);
  caption(u("น้ำหนักภาชนะ"));
  QLineEdit* tare = weightField(&dialog, "cdTare", picture, refuse);
  auto* weighTare = new QPushButton(u("ชั่งภาชนะ"), &dialog);
  weighTare->setObjectName(QStringLiteral("weighTareButton"));
  auto* storeTare = new QPushButton(u("เก็บน้ำหนัก&รถเปล่า"), &dialog);
  storeTare->setObjectName(QStringLiteral("storeTareButton"));
  storeTare->setToolTip(u("เก็บน้ำหนักภาชนะนี้เป็นน้ำหนักรถเปล่าของทะเบียนรถในบัตรชั่ง"));
  // Enter in a field must not press this button, since storing a tare writes to the vehicle and is
  // not taken back by cancelling the line.
  storeTare->setAutoDefault(false);
  // Decided once, when the dialog is built.
  storeTare->setEnabled(screen.canStoreTare());
  grid->addWidget(tare, row, 1);
  grid->addWidget(weighTare, row, 2);
  grid->addWidget(storeTare, row++, 3);
  caption(u("น้ำหนักรวม"));
  QLineEdit* gross = weightField(&dialog, "cdGross", picture, refuse);
  auto* weighGross = new QPushButton(u("ชั่งน้ำหนักรวม"), &dialog);
  weighGross->setObjectName(QStringLiteral("weighGrossButton"));
  grid->addWidget(gross, row, 1);
  grid->addWidget(weighGross, row++, 2);
  caption(u("น้ำหนักสุทธิ"));
  QLineEdit* net = weightField(&dialog, "cdNet", picture, refuse);
  grid->addWidget(net, row++, 1);
  setEditable(item, false);
  setEditable(productName, false);
  setEditable(net, false);

  // Uses setText, which does not emit textEdited, so refreshing the fields never writes back into
  // the variables.
  auto show = [&] {
    item->setText(platform::fromTis620(v.cdItem));
    // The field is left alone when its text already matches, because setText would move the cursor
    // and drop the selection.
    if (product->text() != platform::fromTis620Field(v.cdProduct)) product->setText(platform::fromTis620Field(v.cdProduct));
    productName->setText(platform::fromTis620Field(v.cdProName));
    remark1->setText(platform::fromTis620Field(v.cdRemark1));
    remark2->setText(platform::fromTis620Field(v.cdRemark2));
    tare->setText(weightText(v.cdTare, picture));
    gross->setText(weightText(v.cdGross, picture));
    net->setText(weightText(v.cdNet, picture));
  };
  // Asks the screen again each time, as whether a weight may be typed can change while the line is
  // being filled in.
  auto decide = [&] {  // at the start and at every change of focus
    setEditable(tare, screen.tareEditable());
    setEditable(gross, screen.grossEditable());
  };
  show();
  decide();
  weighTare->setEnabled(screen.tareButtonEnabled(isNew));
  weighGross->setEnabled(screen.grossButtonEnabled(isNew));
  QObject::connect(qApp, &QApplication::focusChanged, &dialog, [&](QWidget*, QWidget*) { decide(); });

  // The variable is kept at the full 20 characters, padded with spaces as the typed text grows or
  // shrinks.
  QObject::connect(product, &QLineEdit::textEdited, &dialog,
                   [&](const QString& t) { v.cdProduct = padded(platform::toTis620(t), 20); });
  QObject::connect(remark1, &QLineEdit::textEdited, &dialog,
                   [&](const QString& t) { v.cdRemark1 = padded(platform::toTis620(t), 20); });
  QObject::connect(remark2, &QLineEdit::textEdited, &dialog,
                   [&](const QString& t) { v.cdRemark2 = padded(platform::toTis620(t), 20); });
  bool leaving = false;
  // Leaving the product field lets the screen process the code, and the result is then shown. The
  // flag stops a second run when the handler itself shifts the focus, and the visibility test
  // skips the work while the dialog is closing.
  platform::onLeaving(product, [&] {
    if (leaving || !dialog.isVisible()) return;
    leaving = true;
    screen.leaveProductField();
    show();
    // The screen can ask for the cursor in the first remark. Its text is selected so that typing
    // replaces it.
    if (screen.takeFocusField() == "cdRemark1") {
      remark1->setFocus();
      remark1->selectAll();
    }
    leaving = false;
  });
  for (auto [field, target] : {std::pair{tare, &v.cdTare}, {gross, &v.cdGross}}) {
    QLineEdit* f = field;
    // A copy of the pointer that the lambda takes by value, since the loop's variables are gone by
    // the time a key is typed.
    double* t = target;
    QObject::connect(f, &QLineEdit::textEdited, &dialog, [&, t](const QString& text) {
      // Text that gives no weight leaves the variable at its last good value.
      if (auto w = parseWeight(text, picture)) *t = *w;
    });
    // Fires on Enter or when the focus leaves, not for each key, so the screen reworks the line
    // after a complete weight. Just the net field is refreshed.
    QObject::connect(f, &QLineEdit::editingFinished, &dialog, [&] {
      screen.leaveWeightField();
      net->setText(weightText(v.cdNet, picture));
    });
  }
  // The argument selects the weight: 1 is the tare here, and 2 the gross for the other button. The
  // whole form is shown again afterwards, as one weighing can alter several values.
  QObject::connect(weighTare, &QPushButton::clicked, &dialog, [&] {
    screen.weigh(1);
    show();
  });
  QObject::connect(storeTare, &QPushButton::clicked, &dialog, [&] { screen.storeTare(); });
  QObject::connect(weighGross, &QPushButton::clicked, &dialog, [&] {
    screen.weigh(2);
    show();
  });

  auto* buttons = new QHBoxLayout;
  auto* save = new QPushButton(u("&บันทึก"), &dialog);
  save->setObjectName(QStringLiteral("saveLineButton"));
  auto* savePrint = new QPushButton(u("บันทึก+&พิมพ์"), &dialog);
  savePrint->setObjectName(QStringLiteral("savePrintButton"));
  auto* cancel = new QPushButton(u("&ยกเลิก"), &dialog);
  cancel->setObjectName(QStringLiteral("cancelLineButton"));
  // Clicking cancel leaves the focus where it is, so abandoning a line does not first set off the
  // product look-up or the weight check of the field being edited.
  cancel->setFocusPolicy(Qt::NoFocus);
  for (QPushButton* b : {save, savePrint, cancel}) {
    // Enter in a field does not press any of these three by default; ending the line takes a click
    // or its accelerator.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  QObject::connect(save, &QPushButton::clicked, &dialog, [&] { dialog.done(1); });
  QObject::connect(savePrint, &QPushButton::clicked, &dialog, [&] { dialog.done(2); });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(grid);
  if (screen.simulatedWeights()) {
    // A live site that forgot [Comm] Live must not record made-up weights without knowing it.
    auto* note = new QLabel(u("น้ำหนักจำลอง: ปุ่มชั่งไม่ได้อ่านค่าจากเครื่องชั่ง ([Comm] Live=N)"), &dialog);
    note->setObjectName(QStringLiteral("simulatedNote"));
    note->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    layout->addWidget(note);
  }
  layout->addLayout(buttons);
  // Entry starts at the product, as the item number above it is read-only.
  product->setFocus();

  const int result = dialog.exec();
  // Escape and closing the window end in reject like the cancel button, which gives 0 and so
  // Cancel.
  return result == 1 ? LineDialogEnd::Save : result == 2 ? LineDialogEnd::SaveAndPrint : LineDialogEnd::Cancel;
}

}  // namespace quiln::weighing
