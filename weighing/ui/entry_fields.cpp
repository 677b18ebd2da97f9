/*
 * Builds the line edits for text, digits and weights, each with a validator that decides key by
 * key what may stay. When QLineEdit refuses a key, because the validator calls the result Invalid
 * or the maximum length is reached, it emits inputRejected, and that runs the caller's refused
 * function. The parent owns the field, and the field owns its validator.
 */
#include "weighing/ui/entry_fields.h"

#include <QRegularExpressionValidator>

#include "platform/text/tis620_text.h"
#include "weighing/entry_text.h"

namespace quiln::weighing {

QValidator::State TextValidator::validate(QString& input, int&) const {
  if (!fitsTis620(input)) return Invalid;
  // Changing input in place is how a validator rewrites what the line edit shows, so "a1" becomes
  // "A1".
  if (upper_) input = input.toUpper();
  return Acceptable;
}

QValidator::State WeightValidator::validate(QString& input, int&) const {
  const QString t = input.trimmed();
  // Beginnings of a number must be let through, or "-5" could never be typed. They are not yet
  // Acceptable as a finished weight.
  if (t.isEmpty() || t == u"-" || t == u".") return Intermediate;
  return parseWeight(input, picture_) ? Acceptable : Invalid;
}

QLineEdit* textField(QWidget* parent, const char* name, int width, bool upper, std::function<void()> refused) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setMaxLength(width);
  f->setValidator(new TextValidator(upper, f));
  QObject::connect(f, &QLineEdit::inputRejected, f, [refused] { refused(); });
  return f;
}

QLineEdit* digitField(QWidget* parent, const char* name, int width, std::function<void()> refused) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setMaxLength(width);
  // The star also accepts an empty field, so a number that must not be blank needs a check
  // elsewhere.
  f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
  QObject::connect(f, &QLineEdit::inputRejected, f, [refused] { refused(); });
  return f;
}

QLineEdit* weightField(QWidget* parent, const char* name, const std::string& picture, std::function<void()> refused) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setAlignment(Qt::AlignRight);
  f->setValidator(new WeightValidator(picture, f));
  QObject::connect(f, &QLineEdit::inputRejected, f, [refused] { refused(); });
  return f;
}

void setEditable(QLineEdit* field, bool editable) {
  field->setReadOnly(!editable);
  field->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

}  // namespace quiln::weighing
