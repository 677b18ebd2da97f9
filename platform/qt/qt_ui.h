#pragma once
// Ui on Qt Widgets: QMessageBox, QInputDialog, QFileDialog, a calendar dialog, QFontDialog.
#include "platform/ports/ui.h"

class QFont;
class QWidget;

namespace quiln::platform {

// The font dialog works in points, a font choice in dots of a screen of dpi dots an inch (a
// Windows logical-font height): the dialog starts from the choice's height and its answer comes
// back in the same unit. A size left as it was gives back the height it started from.
QFont fontDialogStart(const FontChoice& initial, double dpi);
FontChoice fontDialogResult(const QFont& chosen, const FontChoice& initial, double dpi);

class QtUi : public Ui {
 public:
  // Boxes are modal to parent (the active window when null).
  explicit QtUi(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  using Ui::information;
  using Ui::warning;
  void information(const QString& text, const QString& title) override;
  void warning(const QString& text, const QString& title) override;
  bool question(const QString& text, const QString& title, DefaultButton byDefault) override;
  std::optional<QString> inputLine(const QString& title, const QString& label,
                                   const QString& initial, int maxLength) override;
  std::optional<QString> openFile(const QString& title, const QString& startFolder,
                                  const QString& filter) override;
  std::optional<text::Date> pickDate(text::Date initial) override;
  std::optional<FontChoice> chooseFont(const FontChoice& initial) override;

 private:
  QWidget* parentWidget() const;
  QWidget* parent_;
};

}  // namespace quiln::platform
