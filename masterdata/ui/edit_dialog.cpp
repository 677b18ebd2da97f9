/*
 * Builds an edit form from the member's field list and carries one edit from beginEdit to
 * finishEdit. The validator filters characters while typing, and checkField turns the text into
 * field bytes, keeps them in the shared edit state and applies the field's rule. Both the focus
 * filter and OK go through checkField. The two flags stop checks from nesting and from running
 * once the dialog is ending.
 */
#include "masterdata/ui/edit_dialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/text/tis620_text.h"
#include "runtime/text/tis620.h"

namespace quiln::masterdata {

namespace {
QString q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
}  // namespace

// Judges characters only, never completeness: "12/" passes the date picture, and the field's rule
// decides later whether it is a date. Intermediate is never returned.
QValidator::State FieldValidator::validate(QString& input, int&) const {
  // Taken by reference because the upper-case picture rewrites letters in place, so a typed "ab"
  // reaches the field as "AB".
  for (QChar& c : input) {
    const char16_t u = c.unicode();
    if (picture_ == "9999999999") {
      if (u < '0' || u > '9') return Invalid;
      continue;
    }
    if (picture_ == kWeightPicture || picture_ == kDatePicture) {
      const char16_t separator = picture_ == kDatePicture ? '/' : '.';
      if ((u < '0' || u > '9') && u != separator) return Invalid;
      continue;
    }
    // ASCII from 0x20 up passes without a table lookup; anything higher must have a TIS-620 byte,
    // or the table field could not hold it.
    if (u < 0x20 || (u >= 0x80 && text::codePointToTis620(u) == 0) || c.isSurrogate()) return Invalid;
    if (picture_ == "@!" && u >= 'a' && u <= 'z') c = QChar(char16_t(u - 'a' + 'A'));
  }
  return Acceptable;
}

// The edit begins in the initializer list, before any widget exists, because the fields are filled
// from its values.
EditDialog::EditDialog(CodeTableScreen& screen, bool add, const QFont& font, QWidget* parent)
    : QDialog(parent), screen_(screen), edit_(screen.beginEdit(add)) {
  const MemberTexts& t = screen_.texts();
  setObjectName(QStringLiteral("codeEditDialog"));
  setWindowTitle(q(add ? t.addTitle : t.editTitle));
  setFont(font);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  const QFontMetrics fm(font);
  for (size_t n = 0; n < t.fields.size(); ++n) {
    const EditField& f = t.fields[n];
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromStdString("field" + f.field));
    const int width = int(screen_.fieldWidth(f.field));
    e->setMaxLength(width);
    e->setValidator(new FieldValidator(f.picture, e));
    std::string value = n < edit_.values.size() ? edit_.values[n] : std::string();
    while (!value.empty() && value.back() == ' ') value.pop_back();
    e->setText(platform::fromTis620(value));
    // The visible width stops at 60 average characters plus a margin; a longer field still accepts
    // its full length and scrolls.
    e->setMinimumWidth(fm.averageCharWidth() * std::min(width, 60) + 12);
    if (f.label.empty()) {
      form->addRow(QString(), e);
    } else {
      auto* label = new QLabel(q(f.label), this);
      label->setBuddy(e);
      form->addRow(label, e);
    }
    // Fields without a rule are not watched, so their text enters the edit state only when OK
    // checks every field.
    if (f.rule != EditField::Rule::None) e->installEventFilter(this);
    edits_.push_back(e);
  }
  buttons_ = new QHBoxLayout;
  layout->addLayout(buttons_);
  auto* okButton = new QPushButton(QString::fromUtf8(common::kOkCaption), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  auto* cancelButton = new QPushButton(QString::fromUtf8(common::kCancelCaption), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  // Without this, Cancel would become the default button when focused and Enter would press it.
  cancelButton->setAutoDefault(false);
  cancelButton_ = cancelButton;
  okButton_ = okButton;
  buttons_->addWidget(okButton);
  buttons_->addWidget(cancelButton);
  connect(okButton, &QPushButton::clicked, this, &EditDialog::ok);
  connect(cancelButton, &QPushButton::clicked, this, &EditDialog::reject);
}

bool EditDialog::checkField(size_t n) {
  const EditField& f = screen_.texts().fields[n];
  const auto bytes = fieldBytes(edits_[n]->text(), screen_.fieldWidth(f.field), f.rule == EditField::Rule::Code);
  // Text that cannot be turned into field bytes is refused before any rule runs, and the previous
  // value stays in the edit state.
  if (!bytes) return false;
  edit_.values[n] = *bytes;
  // Set around the rules so that a focus change raised while one runs does not start a second
  // check of the same field.
  checking_ = true;
  const bool ok = (f.rule != EditField::Rule::Code || screen_.CODCHK(edit_.oldCode, *bytes)) &&
                  (f.rule != EditField::Rule::NotBlank || CodeTableScreen::nameAcceptable(*bytes)) &&
                  (f.rule != EditField::Rule::Date || CodeTableScreen::dateAcceptable(*bytes));
  checking_ = false;
  return ok;
}

bool EditDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !checking_ && !finished_) {
    const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
    // Only moves made by the user within the dialog count; losing focus to another window or a
    // popup does not trigger a check.
    const bool leaving = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::MouseFocusReason ||
                         why == Qt::ShortcutFocusReason;
    // Cancel closes without the checks; OK runs them itself.
    QWidget* to = QApplication::focusWidget();
    if (leaving && to != cancelButton_ && to != okButton_) {
      for (size_t n = 0; n < edits_.size(); ++n) {
        if (edits_[n] != watched || checkField(n)) continue;
        QLineEdit* back = edits_[n];
        // The focus change is still in progress here, so taking focus back waits for the event
        // loop. Using the field as context drops the call if the field is destroyed first.
        QTimer::singleShot(0, back, [back] {
          back->setFocus();
          back->selectAll();
        });
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void EditDialog::ok() {
  // Covers fields the user never entered; the first failure takes the focus and nothing is stored.
  for (size_t n = 0; n < edits_.size(); ++n) {
    if (!checkField(n)) {
      edits_[n]->setFocus();
      edits_[n]->selectAll();
      return;
    }
  }
  stored_ = screen_.finishEdit(edit_, true);
  // A refused store leaves the dialog open with finished_ still false, so the user can correct the
  // record or cancel the edit normally.
  if (stored_ == CodeTableScreen::Stored::Refused) {
    edits_[0]->setFocus();
    return;
  }
  // Set before closing, since hiding the dialog can move the focus and the filter must then stay
  // quiet.
  finished_ = true;
  accept();
}

void EditDialog::reject() {
  // The edit is ended without storing, and only once even if reject is called again.
  if (!finished_) {
    finished_ = true;
    screen_.finishEdit(edit_, false);
  }
  QDialog::reject();
}

}  // namespace quiln::masterdata
