#pragma once
// The print device on Qt Print Support: printers by name, the preview, PDF files. A job keeps
// its drawing until it ends, then plays it onto the printer, the preview or the file, so the
// preview can draw the pages again whenever it needs.
//
// A job draws in the dots of its printer's own resolution (what the print server reports for it:
// font heights and positions in templates count those dots), and Qt scales the drawing to the
// resolution it prints at. The file printer, and a printer that reports none, count as the
// device's default resolution.
#include <QString>
#include <memory>

#include "platform/ports/print_device.h"
#include "platform/print/qt_canvas.h"

class QPrinter;
class QWidget;

namespace quiln::platform {

inline constexpr int kDefaultPrinterDpi = 300;

class QtPrintDevice : public PrintDevice {
 public:
  // parent: the window the dialogs belong to (may be null). defaultDpi: see above.
  explicit QtPrintDevice(QWidget* parent = nullptr, int defaultDpi = kDefaultPrinterDpi);
  ~QtPrintDevice() override;
  QStringList printers() const override;
  std::unique_ptr<Canvas> startJob(const QString& printer, const QString& document, bool preview,
                                   const QString& fileName = QString()) override;
  // The set-up dialog on the program's current printer settings, shared by every device: later
  // jobs on the current printer start from what was chosen here.
  void printerSetup() override;

 private:
  QWidget* parent_;
  int defaultDpi_;
};

// The resolution a print server reports for the printer named (its default printer-resolution, which
// a queue with a PPD takes from the PPD's DefaultResolution), in dots an inch; 0 when it reports none.
int printerResolution(const QString& printer);

// "300dpi", "600x300dpi", "118dpcm": the horizontal dots an inch of a PPD or IPP resolution text; 0
// when it is none.
int resolutionFromText(std::string_view text);

}  // namespace quiln::platform
