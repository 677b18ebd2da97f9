#pragma once
// The print device on Qt Print Support: printers by name, the preview, PDF files. A job keeps
// its drawing until it ends, then plays it onto the printer, the preview or the file, so the
// preview can draw the pages again whenever it needs.
#include <QString>
#include <memory>

#include "platform/ports/print_device.h"
#include "platform/print/qt_canvas.h"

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

}  // namespace quiln::platform
