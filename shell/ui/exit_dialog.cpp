/*
 * Asks whether to leave the program and returns the answer as a bool. FINISH() runs the modal
 * dialog; showEvent() plays the opening sound, and OK plays the goodbye sound before it accepts.
 */
#include "shell/ui/exit_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/event_sounds.h"
#include "shell/ui/pictures.h"

namespace quiln::shell {

// sounds is kept by reference and must outlive the dialog; tableFolder is used only here, to find
// the picture.
ExitDialog::ExitDialog(core::EventSounds& sounds, const std::string& tableFolder, const QFont& screenFont,
                       QWidget* parent)
    : QDialog(parent), sounds_(sounds) {
  setObjectName(QStringLiteral("exitDialog"));
  setWindowTitle(QString::fromUtf8("  ออกจากโปรแกรม"));
  setFont(screenFont);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  const QPixmap goodbye = sitePicture(tableFolder, "bitmaps\\goodbye.bmp");
  // Without the picture no label is added, and the question takes the whole row.
  if (!goodbye.isNull()) {
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("goodbyePicture"));
    picture->setPixmap(goodbye);
    row->addWidget(picture);
  }
  auto* label = new QLabel(QString::fromUtf8("คุณต้องการออกจากโปรแกรม"), this);
  label->setObjectName(QStringLiteral("exitQuestion"));
  row->addWidget(label, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QString::fromUtf8("&ตกลง"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  auto* cancel = buttons->addButton(QString::fromUtf8("&ยกเลิก"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  buttons->setCenterButtons(true);
  layout->addWidget(buttons);
  // The sound call comes before accept(), so the dialog stays up until that call returns. Cancel
  // plays nothing.
  connect(ok, &QPushButton::clicked, this, [this] {
    sounds_.TSOUND(9, 0);
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ExitDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A show event can come again after the dialog was hidden; the flag keeps the sound to the first
  // one.
  if (!soundPlayed_) {
    soundPlayed_ = true;
    sounds_.TSOUND(8);
  }
}

// Only OK gives true: cancel, Escape and closing the window all mean stay.
bool FINISH(core::EventSounds& sounds, const std::string& tableFolder, const QFont& screenFont, QWidget* parent) {
  ExitDialog dialog(sounds, tableFolder, screenFont, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace quiln::shell
