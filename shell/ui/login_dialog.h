#pragma once
// PASSENTRY's dialog: "  ส่วนการระบุชื่อผู้ใช้โปรแกรม" with the welcome picture, the user code and the
// hidden password (6 characters each, letters upper case), OK and cancel (also Escape).
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quiln::shell {

class LoginSession;

class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  LoginDialog(LoginSession& session, const QFont& screenFont, QWidget* parent = nullptr);

  QLineEdit* userEdit() const { return user_; }
  QLineEdit* passwordEdit() const { return password_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void okPressed();

  LoginSession& session_;
  QLineEdit* user_;
  QLineEdit* password_;
  bool soundPlayed_ = false;
};

// PASSENTRY: the dialog, then the loop sound on success; true when a user has logged in.
bool PASSENTRY(LoginSession& session, const QFont& screenFont);

}  // namespace quiln::shell
