#pragma once
// The member's edit dialog: one labelled field per table field, as wide as it, "&ตกลง" and
// "&ยกเลิก". A field's check (CODCHK on the code, a name that is not blank) runs when the field is
// left for another field or OK, and a refused field takes the focus back; OK runs them all again
// in order and stores through CodeTableScreen. Cancel and Escape close without checks. The users' dialog adds buttons through extraButtons.
#include <QDialog>
#include <QValidator>
#include <vector>

#include "masterdata/code_table.h"

class QLineEdit;
class QHBoxLayout;

namespace quiln::masterdata {

// Characters a table field can hold (TIS-620), with the pictures "@!" (upper case), "9999999999"
// (digits only), and the weight's and the date's (digits and their separator).
class FieldValidator : public QValidator {
 public:
  FieldValidator(std::string picture, QObject* parent) : QValidator(parent), picture_(std::move(picture)) {}
  State validate(QString& input, int& pos) const override;

 private:
  std::string picture_;
};

class EditDialog : public QDialog {
  Q_OBJECT
 public:
  EditDialog(CodeTableScreen& screen, bool add, const QFont& font, QWidget* parent = nullptr);

  QLineEdit* field(size_t n) const { return edits_[n]; }
  QHBoxLayout* buttonRow() const { return buttons_; }
  CodeTableScreen::Stored result() const { return stored_; }

  void ok();

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CodeTableScreen& screen_;
  CodeTableScreen::Edit edit_;
  std::vector<QLineEdit*> edits_;
  QHBoxLayout* buttons_ = nullptr;
  CodeTableScreen::Stored stored_ = CodeTableScreen::Stored::Nothing;
  bool finished_ = false;
  bool checking_ = false;
  QWidget* cancelButton_ = nullptr;
  QWidget* okButton_ = nullptr;

  bool checkField(size_t n);
};

}  // namespace quiln::masterdata
