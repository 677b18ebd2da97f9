#pragma once
// The user screen's password and rights dialogs, and its edit dialog with their two buttons.
#include <QDialog>
#include <array>

#include "masterdata/user_screen.h"

class QCheckBox;
class QLineEdit;

namespace quiln::masterdata {

class CodeTableDialog;

// "รหัสเ&ดิม", "รหัสใ&หม่", "&ทวนรหัสใหม่": hidden, upper case, 6 characters, none left blank.
class PasswordDialog : public QDialog {
  Q_OBJECT
 public:
  PasswordDialog(UserRecordDialogs& user, const QFont& font, QWidget* parent = nullptr);
  QLineEdit* field(int n) const { return fields_[size_t(n)]; }
  void ok();

 private:
  UserRecordDialogs& user_;
  std::array<QLineEdit*, 3> fields_{};
};

// Nine boxes and "&ตกลง"; however it closes, the boxes are stored.
class RightsDialog : public QDialog {
  Q_OBJECT
 public:
  RightsDialog(UserRecordDialogs& user, const QFont& font, QWidget* parent = nullptr);
  QCheckBox* box(int n) const { return boxes_[size_t(n)]; }
  void done(int result) override;

 private:
  UserRecordDialogs& user_;
  std::array<QCheckBox*, kRightBoxes> boxes_{};
  bool stored_ = false;
};

// The user member's edit: the family's edit dialog, with "รหัส&ผ่าน" and "&อำนาจ" when editing.
void editUser(CodeTableDialog& browse, bool add, UserRecordDialogs& user);

}  // namespace quiln::masterdata
