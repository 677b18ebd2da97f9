#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cmath>

namespace quiln::platform {

QWidget* QtUi::parentWidget() const { return parent_ ? parent_ : QApplication::activeWindow(); }

void QtUi::information(const QString& text, const QString& title) {
  QMessageBox::information(parentWidget(), title, text);
}

void QtUi::warning(const QString& text, const QString& title) {
  QMessageBox::warning(parentWidget(), title, text);
}

bool QtUi::question(const QString& text, const QString& title, DefaultButton byDefault) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                  parentWidget());
  box.setDefaultButton(byDefault == DefaultButton::No ? QMessageBox::No : QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUi::inputLine(const QString& title, const QString& label,
                                       const QString& initial, int maxLength) {
  QInputDialog dialog(parentWidget());
  dialog.setWindowTitle(title);
  dialog.setLabelText(label);
  dialog.setTextValue(initial);
  dialog.setOkButtonText(QStringLiteral("&Ok"));
  if (maxLength > 0) {
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMaxLength(maxLength);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

std::optional<QString> QtUi::openFile(const QString& title, const QString& startFolder,
                                      const QString& filter) {
  // The file need not exist: a Save-style dialog that does not ask before overwriting.
  QFileDialog dialog(parentWidget(), title, startFolder, filter);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

std::optional<text::Date> QtUi::pickDate(text::Date initial) {
  QDialog dialog(parentWidget());
  auto* layout = new QVBoxLayout(&dialog);
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setObjectName(QStringLiteral("calendar"));
  text::Ymd ymd = text::toYmd(initial);
  if (initial != text::kEmptyDate) calendar->setSelectedDate(QDate(ymd.year, ymd.month, ymd.day));
  layout->addWidget(calendar);
  QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QDate d = calendar->selectedDate();
  return text::fromYmd(d.year(), d.month(), d.day());
}

QFont fontDialogStart(const FontChoice& initial, double dpi) {
  QFont font(initial.face);
  if (initial.height != 0) font.setPointSizeF(std::abs(initial.height) * 72.0 / dpi);
  return font;
}

FontChoice fontDialogResult(const QFont& chosen, const FontChoice& initial, double dpi) {
  const double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / dpi;
  int height = static_cast<int>(std::lround(points * dpi / 72.0));
  // The dialog's size list holds whole and half points: a size it rounded stays the height it was.
  if (initial.height != 0 && std::abs(points - std::abs(initial.height) * 72.0 / dpi) < 0.5)
    height = std::abs(initial.height);
  return FontChoice{chosen.family(), -std::abs(height), initial.width};
}

std::optional<FontChoice> QtUi::chooseFont(const FontChoice& initial) {
  QWidget* parent = parentWidget();
  const double dpi = parent ? parent->logicalDpiY() : 96.0;
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, fontDialogStart(initial, dpi), parent);
  if (!ok) return std::nullopt;
  return fontDialogResult(chosen, initial, dpi);
}

}  // namespace quiln::platform
