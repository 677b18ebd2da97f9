#pragma once
// Line edits bound to the screen's TIS-620 variables: typed text outside TIS-620 is refused with
// the refusal tone, codes ("@!") are upper-cased, weights must fit their picture.
#include <QLineEdit>
#include <QValidator>
#include <functional>
#include <string>

namespace quiln::weighing {

class TextValidator : public QValidator {
 public:
  TextValidator(bool upper, QObject* parent) : QValidator(parent), upper_(upper) {}
  State validate(QString& input, int& pos) const override;

 private:
  bool upper_;
};

class WeightValidator : public QValidator {
 public:
  WeightValidator(const std::string& picture, QObject* parent) : QValidator(parent), picture_(picture) {}
  State validate(QString& input, int& pos) const override;

 private:
  std::string picture_;
};

// A field of the width of its table field, named after its variable.
QLineEdit* textField(QWidget* parent, const char* name, int width, bool upper, std::function<void()> refused);
// The picture "@9": digits only.
QLineEdit* digitField(QWidget* parent, const char* name, int width, std::function<void()> refused);
QLineEdit* weightField(QWidget* parent, const char* name, const std::string& picture, std::function<void()> refused);
// Disabled fields keep their normal colours: read-only and out of the tab chain instead.
void setEditable(QLineEdit* field, bool editable);

}  // namespace quiln::weighing
