/*
 * Collects a user code and password and leaves the decision to LoginSession. PASSENTRY() runs the
 * dialog; OK passes both texts to attempt(), which closes the dialog only on success, so the user
 * can try again as often as needed. The result comes from session.finish(), not from how the
 * dialog was closed.
 */
#include "shell/ui/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QValidator>
#include <QVBoxLayout>

#include "shell/login_session.h"
#include "shell/ui/pictures.h"

namespace quiln::shell {
namespace {

// The pictures "@!" and "!!!!!!": letters are turned to upper case as they are typed.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Changes the text in place and accepts everything, so it converts but never blocks a key. Only
  // a to z change: 'b' is 98 - 97 + 65 = 66, 'B'. Thai letters and digits stay as typed.
  State validate(QString& input, int&) const override {
    for (QChar& c : input) {
      if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    }
    return Acceptable;
  }
};

}  // namespace

LoginDialog::LoginDialog(LoginSession& session, const QFont& screenFont, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("loginDialog"));
  setWindowTitle(QString::fromUtf8("  ส่วนการระบุชื่อผู้ใช้โปรแกรม"));
  setFont(screenFont);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("welcomePicture"));
  picture->setAlignment(Qt::AlignCenter);
  const QPixmap welcome = sitePicture("", ".\\Bitmaps\\welcome.bmp");
  if (!welcome.isNull()) picture->setPixmap(welcome);
  else picture->hide();
  layout->addWidget(picture);

  auto* form = new QFormLayout;
  // One validator serves both fields, since it keeps no state; the dialog owns it.
  auto* validator = new UpperCaseValidator(this);
  user_ = new QLineEdit(this);
  user_->setObjectName(QStringLiteral("userEdit"));
  user_->setMaxLength(6);
  user_->setValidator(validator);
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("passwordEdit"));
  password_->setMaxLength(6);
  password_->setEchoMode(QLineEdit::Password);
  password_->setValidator(validator);
  // Wide enough for seven of the letter W, one more than the six characters allowed, plus 12
  // pixels for the frame and margins.
  const int fieldWidth = QFontMetrics(screenFont).horizontalAdvance(QStringLiteral("WWWWWWW")) + 12;
  user_->setFixedWidth(fieldWidth);
  password_->setFixedWidth(fieldWidth);
  form->addRow(QString::fromUtf8("ผู้ใช้โปรแกรม"), user_);
  form->addRow(QString::fromUtf8("รหัสผ่าน"), password_);
  form->setFormAlignment(Qt::AlignHCenter);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QString::fromUtf8("&ตกลง"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  // Enter in either field presses OK.
  ok->setDefault(true);
  auto* cancel = buttons->addButton(QString::fromUtf8("&ยกเลิก"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  buttons->setCenterButtons(true);
  layout->addWidget(buttons);
  connect(ok, &QPushButton::clicked, this, &LoginDialog::okPressed);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well

  user_->setFocus();
}

void LoginDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centres the dialog in the screen area left free by panels. It is done at show time, when the
  // size is known: with the free area's centre at (960, 520), a 400 x 300 dialog goes to (761,
  // 371).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  user_->setFocus();
  // A later show must not report the opening to the session again.
  if (!soundPlayed_) {
    soundPlayed_ = true;
    session_.opened();
  }
}

void LoginDialog::okPressed() {
  // On a refusal nothing is cleared here, so the user can correct what was typed.
  if (session_.attempt(user_->text(), password_->text())) accept();
}

// The result of exec() is ignored on purpose: after a cancel finish() is asked as well, and it
// knows whether a login succeeded.
bool PASSENTRY(LoginSession& session, const QFont& screenFont) {
  LoginDialog dialog(session, screenFont);
  dialog.exec();
  return session.finish();
}

}  // namespace quiln::shell
