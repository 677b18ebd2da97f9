/*
 * Adds password and rights handling to the user record's edit. The dialogs here only collect
 * input: UserRecordDialogs supplies the titles and starting rights and receives the results.
 * editUser joins them to the common edit dialog, opening each as a modal child on its button, and
 * refreshes the grid afterwards.
 */
#include "masterdata/ui/user_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "masterdata/code_table.h"
#include "masterdata/ui/code_table_dialog.h"
#include "masterdata/ui/edit_dialog.h"

namespace quiln::masterdata {

PasswordDialog::PasswordDialog(UserRecordDialogs& user, const QFont& font, QWidget* parent)
    : QDialog(parent), user_(user) {
  setObjectName(QStringLiteral("passwordDialog"));
  setWindowTitle(user_.passwordDialogTitle());
  setFont(font);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  const char* labels[3] = {"รหัสเ&ดิม", "รหัสใ&หม่", "&ทวนรหัสใหม่"};
  const char* names[3] = {"oldPassword", "newPassword", "repeatPassword"};
  for (int n = 0; n < 3; ++n) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(names[n]));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(6);
    // Shares the edit form's upper-case picture, so passwords are converted while typed and
    // limited to characters TIS-620 can hold.
    e->setValidator(new FieldValidator("@!", e));
    auto* label = new QLabel(QString::fromUtf8(labels[n]), this);
    // The buddy link lets the letter marked by the ampersand move the focus to the password field.
    label->setBuddy(e);
    form->addRow(label, e);
    fields_[size_t(n)] = e;
  }
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  auto* okButton = new QPushButton(QString::fromUtf8(common::kOkCaption), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  auto* cancelButton = new QPushButton(QString::fromUtf8(common::kCancelCaption), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setAutoDefault(false);
  row->addWidget(okButton);
  row->addWidget(cancelButton);
  connect(okButton, &QPushButton::clicked, this, &PasswordDialog::ok);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordDialog::ok() {
  for (QLineEdit* e : fields_) {
    // Spaces alone count as blank; the first such field gets the focus and the dialog stays open.
    if (e->text().trimmed().isEmpty()) {
      e->setFocus();
      return;
    }
  }
  // Closes the dialog before the passwords are handled. Accepting only hides it, so the fields can
  // still be read on the next line, but the user cannot retry in this dialog whatever PASSUSER
  // decides.
  accept();
  user_.PASSUSER(fields_[0]->text(), fields_[1]->text(), fields_[2]->text());
}

RightsDialog::RightsDialog(UserRecordDialogs& user, const QFont& font, QWidget* parent) : QDialog(parent), user_(user) {
  setObjectName(QStringLiteral("rightsDialog"));
  setWindowTitle(user_.rightsDialogTitle());
  setFont(font);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  const RightBoxes start = user_.rightBoxes();
  for (int n = 0; n < kRightBoxes; ++n) {
    auto* b = new QCheckBox(QString::fromUtf8(kRightCaptions[n]), this);
    b->setObjectName(QStringLiteral("right%1").arg(n + 1));
    b->setChecked(start[size_t(n)]);
    layout->addWidget(b);
    boxes_[size_t(n)] = b;
  }
  auto* okButton = new QPushButton(QString::fromUtf8(common::kOkCaption), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  layout->addWidget(okButton);
  // OK needs no storing code of its own, because accept ends in done.
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Accept and reject both pass through here, so Escape stores the boxes just as OK does; there is
// no way to leave the rights unchanged except by not altering the boxes.
void RightsDialog::done(int result) {
  if (!stored_) {
    // Set before the call, so a second done during or after TRUSUSER does not store again.
    stored_ = true;
    RightBoxes boxes{};
    for (int n = 0; n < kRightBoxes; ++n) boxes[size_t(n)] = boxes_[size_t(n)]->isChecked();
    user_.TRUSUSER(boxes);
  }
  QDialog::done(result);
}

void editUser(CodeTableDialog& browse, bool add, UserRecordDialogs& user) {
  EditDialog dialog(browse.screen(), add, browse.screenFont(), &browse);
  // A new record gets only the common OK and Cancel; passwords and rights can be changed when an
  // existing record is edited.
  if (!add) {
    auto* password = new QPushButton(QString::fromUtf8("รหัส&ผ่าน"), &dialog);
    password->setObjectName(QStringLiteral("passwordButton"));
    // Keeps Enter on OK even while this button has the focus.
    password->setAutoDefault(false);
    auto* rights = new QPushButton(QString::fromUtf8("&อำนาจ"), &dialog);
    rights->setObjectName(QStringLiteral("rightsButton"));
    rights->setAutoDefault(false);
    dialog.buttonRow()->addWidget(password);
    dialog.buttonRow()->addWidget(rights);
    // Capturing by reference works because the dialog lives on this stack frame and exec returns
    // before the frame ends.
    QObject::connect(password, &QPushButton::clicked, &dialog, [&] {
      PasswordDialog p(user, browse.screenFont(), &dialog);
      p.exec();
    });
    QObject::connect(rights, &QPushButton::clicked, &dialog, [&] {
      RightsDialog r(user, browse.screenFont(), &dialog);
      r.exec();
    });
  }
  dialog.exec();
  // Runs after OK and Cancel alike, since the rights and password dialogs may have done their work
  // even when the edit itself was cancelled.
  browse.refresh(true);
}

}  // namespace quiln::masterdata
