#include "masterdata/ui/edit_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "runtime/text/tis620.h"

namespace quiln::masterdata {

namespace {
QString q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
}  // namespace

QValidator::State FieldValidator::validate(QString& input, int&) const {
  for (QChar& c : input) {
    const char16_t u = c.unicode();
    if (picture_ == "9999999999") {
      if (u < '0' || u > '9') return Invalid;
      continue;
    }
    if (u < 0x20 || (u >= 0x80 && text::codePointToTis620(u) == 0) || c.isSurrogate()) return Invalid;
    if (picture_ == "@!" && u >= 'a' && u <= 'z') c = QChar(char16_t(u - 'a' + 'A'));
  }
  return Acceptable;
}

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
    e->setText(QString::fromStdString(text::tis620ToUtf8(value)));
    e->setMinimumWidth(fm.averageCharWidth() * std::min(width, 60) + 12);
    if (f.label.empty()) {
      form->addRow(QString(), e);
    } else {
      auto* label = new QLabel(q(f.label), this);
      label->setBuddy(e);
      form->addRow(label, e);
    }
    edits_.push_back(e);
  }
  buttons_ = new QHBoxLayout;
  layout->addLayout(buttons_);
  auto* okButton = new QPushButton(QString::fromUtf8(common::kOkCaption), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  auto* cancelButton = new QPushButton(QString::fromUtf8(common::kCancelCaption), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setAutoDefault(false);
  buttons_->addWidget(okButton);
  buttons_->addWidget(cancelButton);
  connect(okButton, &QPushButton::clicked, this, &EditDialog::ok);
  connect(cancelButton, &QPushButton::clicked, this, &EditDialog::reject);
}

void EditDialog::ok() {
  const MemberTexts& t = screen_.texts();
  for (size_t n = 0; n < edits_.size(); ++n) {
    const EditField& f = t.fields[n];
    const auto bytes = fieldBytes(edits_[n]->text(), screen_.fieldWidth(f.field), f.rule == EditField::Rule::Code);
    if (!bytes) {
      edits_[n]->setFocus();
      return;
    }
    edit_.values[n] = *bytes;
    if (f.rule == EditField::Rule::Code && !screen_.CODCHK(edit_.oldCode, *bytes)) {
      edits_[n]->setFocus();
      edits_[n]->selectAll();
      return;
    }
    if (f.rule == EditField::Rule::NotBlank && !CodeTableScreen::nameAcceptable(*bytes)) {
      edits_[n]->setFocus();
      return;
    }
  }
  stored_ = screen_.finishEdit(edit_, true);
  if (stored_ == CodeTableScreen::Stored::Refused) {
    edits_[0]->setFocus();
    return;
  }
  finished_ = true;
  accept();
}

void EditDialog::reject() {
  if (!finished_) {
    finished_ = true;
    screen_.finishEdit(edit_, false);
  }
  QDialog::reject();
}

}  // namespace quiln::masterdata
