/*
 * Turns a print request into a canvas backed by its own QPrinter, and sends the finished drawing
 * to paper, a preview window or a PDF file. Starting a job copies the process-wide printer
 * settings, settles the destination first and the resolution second, and hands the printer over to
 * the canvas. Nothing is output until end() is called, which plays the collected pages and then
 * passes the raw bytes to CUPS as a separate print job. CUPS is also asked directly for a queue's
 * default resolution.
 */
#include "platform/print/qt_print_device.h"

#include <cups/cups.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPaintEngine>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <charconv>

#include "platform/print/qt_canvas.h"

namespace quiln::platform {
namespace {

void sendRaw(const QString& printer, const QString& document, const QByteArray& bytes) {
  // A job without raw bytes must not leave an empty entry in the queue.
  if (bytes.isEmpty() || printer.isEmpty()) return;
  const QByteArray name = printer.toUtf8();
  const QByteArray title = document.toUtf8();
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
  if (job <= 0) return;
  // The server takes the data only after answering CONTINUE; the final 1 marks this as the job's
  // last document.
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(),
                        CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    return;
  cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), static_cast<size_t>(bytes.size()));
  cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
}

// The program's current printer settings: what the set-up dialog chose, for every later job on
// the current printer.
QPrinter& currentPrinter() {
  // Built on the first call, not at program start, because a QPrinter needs the application object
  // to exist. Callers get a reference, so changes made through it last for the rest of the run.
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

// The preview of one job, whose print button prints on the job's printer without asking again.
class PreviewDialog : public QDialog {
 public:
  PreviewDialog(QPrinter& printer, const std::function<void(QPrinter&)>& paint, QWidget* parent)
      : QDialog(parent), preview_(new QPrintPreviewWidget(&printer, this)) {
    setWindowTitle(printer.docName().trimmed());
    // The callback is captured by value because it runs long after the constructor's reference
    // argument may be gone. It fires for each preview refresh and again for print(), so it has to
    // be repeatable.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [paint](QPrinter* p) { paint(*p); });
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& caption, const std::function<void()>& act) {
      auto* b = new QPushButton(caption, this);
      // Buttons in a dialog are auto-default otherwise, and Enter would press whichever had the
      // focus instead of the print button.
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, act);
      bar->addWidget(b);
      return b;
    };
    button(QStringLiteral("−"), [this] { preview_->zoomOut(); });
    button(QStringLiteral("+"), [this] { preview_->zoomIn(); });
    button(QString::fromUtf8("เต็มความกว้าง"), [this] { preview_->fitToWidth(); });
    button(QString::fromUtf8("ทั้งหน้า"), [this] { preview_->fitInView(); });
    bar->addStretch();
    QPushButton* print = button(QString::fromUtf8("&พิมพ์"), [this] {
      preview_->print();
      accept();
    });
    button(QString::fromUtf8("&ปิด"), [this] { reject(); });
    print->setDefault(true);
    print->setFocus();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(preview_, 1);
    resize(900, 1000);
  }

 private:
  QPrintPreviewWidget* preview_;
};

// The file a printer writes through Qt's PDF engine; empty while it previews or prints on paper.
QString pdfFileOf(QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return {};
  // The output format stays PDF during a preview, but the active paint engine is then the
  // preview's, so the engine type tells the two apart.
  const QPaintEngine* engine = printer.paintEngine();
  return engine && engine->type() == QPaintEngine::Pdf ? printer.outputFileName() : QString();
}

class PrinterCanvas : public QtCanvas {
 public:
  // The base class is initialised before the members, so the page layout is read while the
  // argument still holds the printer; only then is it moved into printer_.
  PrinterCanvas(std::unique_ptr<QPrinter> printer, int dpi, bool preview, QWidget* parent)
      : QtCanvas(dpi, dpi, printer->pageLayout().paintRect(QPageLayout::Inch).size()),
        printer_(std::move(printer)),
        preview_(preview),
        parent_(parent) {}

  bool end() override {
    // Has to precede both branches, since the preview takes its page shape from this same printer.
    usePaper(*printer_);
    bool printed = true;
    if (preview_) {
      PreviewDialog dialog(*printer_, [this](QPrinter& p) { play(p, pdfFileOf(p)); }, parent_);
      // The dialog accepts only when the operator printed from it.
      printed = dialog.exec() == QDialog::Accepted;
    } else {
      play(*printer_, pdfFileOf(*printer_));
    }
    // A preview closed without printing sends no raw bytes either, and end() answers false.
    if (printed) sendRaw(printer_->printerName(), printer_->docName(), raw_);
    return printed;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  bool preview_;
  QWidget* parent_;
};

}  // namespace

// Reads a leading number and accepts it only when a known unit follows: "600x300dpi" gives 600,
// while "600" alone, zero, a negative or an overflowing number gives 0.
int resolutionFromText(std::string_view text) {
  // from_chars does not skip leading blanks itself.
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (ec != std::errc() || value <= 0) return 0;
  std::string_view rest(end, static_cast<size_t>(text.data() + text.size() - end));
  if (!rest.empty() && rest.front() == 'x') {  // "600x300dpi": the second figure is vertical
    rest.remove_prefix(1);
    while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  }
  if (rest.starts_with("dpi")) return value;
  // Centimetres to inches, rounded to the nearest dot: 118 * 2.54 + 0.5 = 300.22, so 300.
  if (rest.starts_with("dpcm")) return static_cast<int>(value * 2.54 + 0.5);
  return 0;
}

int printerResolution(const QString& printer) {
  if (printer.isEmpty()) return 0;
  const QByteArray name = printer.toUtf8();
  int dpi = 0;
  if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr)) {
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      // The attribute belongs to info, so its value is read out before info is freed; dest goes
      // last because info was obtained through it.
      if (ipp_attribute_t* a = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
        ipp_res_t units = IPP_RES_PER_INCH;
        int y = 0;
        const int x = ippGetResolution(a, 0, &y, &units);
        dpi = units == IPP_RES_PER_CM ? static_cast<int>(x * 2.54 + 0.5) : x;
      }
      cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
  }
  return dpi;
}

// A default of zero or less is replaced here, so the fallback in startJob always yields a usable
// resolution.
QtPrintDevice::QtPrintDevice(QWidget* parent, int defaultDpi)
    : parent_(parent), defaultDpi_(defaultDpi > 0 ? defaultDpi : kDefaultPrinterDpi) {}

QtPrintDevice::~QtPrintDevice() = default;

QStringList QtPrintDevice::printers() const { return QPrinterInfo::availablePrinterNames(); }

// Returns null only when the operator cancels the printer dialog; otherwise the caller owns the
// canvas, and the canvas owns the printer.
std::unique_ptr<Canvas> QtPrintDevice::startJob(const QString& printer, const QString& document,
                                                bool preview, const QString& fileName) {
  QPrinter& current = currentPrinter();
  auto job = std::make_unique<QPrinter>(QPrinter::HighResolution);
  job->setPrinterName(current.printerName());
  job->setPageLayout(current.pageLayout());
  job->setCopyCount(current.copyCount());
  // Follows setPageLayout because the copied layout carries its own mode, and precedes the canvas,
  // which takes its page size from the result.
  job->setFullPage(true);
  job->setDocName(document);
  // Without a printer the file printer is the only one: its file, unless the set-up chose one, is
  // named after the job in the working folder.
  const QString file = QDir::current().absoluteFilePath(
      (fileName.isEmpty() ? document.trimmed() + QStringLiteral(".pdf") : fileName).trimmed());
  const bool none = printers().isEmpty();
  if (none || current.outputFormat() == QPrinter::PdfFormat) {
    job->setOutputFormat(QPrinter::PdfFormat);
    job->setOutputFileName(current.outputFileName().isEmpty() ? file : current.outputFileName());
  }
  if (!printer.isEmpty()) {
    const QString chosen = choosePrinter(printers(), printer);
    if (!chosen.isEmpty()) {
      // Undoes the PDF format that may have been set above, since a printer requested by name wins
      // over the file printer.
      job->setOutputFormat(QPrinter::NativeFormat);
      job->setPrinterName(chosen);
    } else {
      QApplication::beep();
      // The dialog works on the job's printer, so a choice made here leaves the shared settings
      // alone.
      QPrintDialog dialog(job.get(), parent_);
      if (dialog.exec() != QDialog::Accepted) return nullptr;
    }
  }
  // The job draws in its printer's own dots; the file printer's are the default.
  int dpi = job->outputFormat() == QPrinter::PdfFormat ? 0 : printerResolution(job->printerName());
  // Settled after the dialog, which may have changed both the printer and the output format.
  if (dpi <= 0) dpi = defaultDpi_;
  return std::make_unique<PrinterCanvas>(std::move(job), dpi, preview, parent_);
}

void QtPrintDevice::printerSetup() {
  // Edits the shared settings in place; jobs already started keep the copies they took.
  QPrintDialog dialog(&currentPrinter(), parent_);
  dialog.setWindowTitle(QStringLiteral("PRINTING"));
  dialog.exec();
}

}  // namespace quiln::platform
