#include "platform/print/qt_print_device.h"

#include <cups/cups.h>

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/print/qt_canvas.h"

namespace quiln::platform {
namespace {

void sendRaw(const QString& printer, const QString& document, const QByteArray& bytes) {
  if (bytes.isEmpty() || printer.isEmpty()) return;
  const QByteArray name = printer.toUtf8();
  const QByteArray title = document.toUtf8();
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
  if (job <= 0) return;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(),
                        CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    return;
  cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), static_cast<size_t>(bytes.size()));
  cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
}

class PrinterCanvas : public QtCanvas {
 public:
  PrinterCanvas(std::unique_ptr<QPrinter> printer, bool preview, QWidget* parent)
      : QtCanvas(printer->resolution(), printer->resolution(),
                 printer->pageLayout().paintRect(QPageLayout::Inch).size()),
        printer_(std::move(printer)),
        preview_(preview),
        parent_(parent) {}

  bool end() override {
    usePaper(*printer_);
    bool printed = true;
    if (preview_) {
      QPrintPreviewDialog dialog(printer_.get(), parent_);
      QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                       [this](QPrinter* p) { play(*p); });
      // The dialog accepts only when the operator printed from it.
      printed = dialog.exec() == QDialog::Accepted;
    } else {
      play(*printer_);
    }
    if (printed) sendRaw(printer_->printerName(), printer_->docName(), raw_);
    return printed;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  bool preview_;
  QWidget* parent_;
};

}  // namespace

QtPrintDevice::QtPrintDevice(QWidget* parent)
    : parent_(parent), current_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

QtPrintDevice::~QtPrintDevice() = default;

QStringList QtPrintDevice::printers() const { return QPrinterInfo::availablePrinterNames(); }

std::unique_ptr<Canvas> QtPrintDevice::startJob(const QString& printer, const QString& document,
                                                bool preview) {
  auto job = std::make_unique<QPrinter>(QPrinter::HighResolution);
  job->setPrinterName(current_->printerName());
  job->setPageLayout(current_->pageLayout());
  job->setFullPage(true);
  job->setDocName(document);
  if (!printer.isEmpty()) {
    const QString chosen = choosePrinter(printers(), printer);
    if (!chosen.isEmpty()) {
      job->setPrinterName(chosen);
    } else {
      QApplication::beep();
      QPrintDialog dialog(job.get(), parent_);
      if (dialog.exec() != QDialog::Accepted) return nullptr;
    }
  }
  return std::make_unique<PrinterCanvas>(std::move(job), preview, parent_);
}

void QtPrintDevice::printerSetup() {
  QPrintDialog dialog(current_.get(), parent_);
  dialog.setWindowTitle(QStringLiteral("PRINTING"));
  dialog.exec();
}

}  // namespace quiln::platform
