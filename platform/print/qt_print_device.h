#pragma once
// The print device on Qt Print Support: printers by name, the preview, PDF files. A job keeps
// its drawing until it ends, then plays it onto the printer, the preview or the file, so the
// preview can draw the pages again whenever it needs.
#include <QString>
#include <memory>

#include "platform/ports/print_device.h"

class QFont;
class QPrinter;
class QWidget;

namespace quiln::platform {

class QtPrintDevice : public PrintDevice {
 public:
  // parent: the window the dialogs belong to (may be null).
  explicit QtPrintDevice(QWidget* parent = nullptr);
  ~QtPrintDevice() override;
  QStringList printers() const override;
  std::unique_ptr<Canvas> startJob(const QString& printer, const QString& document,
                                   bool preview) override;
  void printerSetup() override;

 private:
  QWidget* parent_;
  std::unique_ptr<QPrinter> current_;  // the settings PRNSET chose, for jobs on the current printer
};

// A job that writes a PDF file at dpi dots per inch on A4 (or the user paper a template sets);
// end() answers whether the file was written. Raw pass-through has no printer here and is
// dropped.
std::unique_ptr<Canvas> pdfCanvas(const QString& path, int dpi);

// The substitutes of the Windows faces settings carry (EucrosiaUPC, Tahoma, ...). Idempotent.
void installPrintFontSubstitutions();

// A print font as a Qt font in device dots: a negative height is the character height, a
// positive one the cell height; a width above 0 stretches the face to that average width.
QFont qtPrintFont(const PrintFont& font);

}  // namespace quiln::platform
