#include "platform/print/qt_print_device.h"

#include <cups/cups.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/print/metafile_svg.h"

namespace quiln::platform {
namespace {

using Op = std::function<void(QPainter&, int dpiX, int dpiY)>;

// Fonts are made once per description: a run draws the same few fonts many times.
QFont makeFont(const PrintFont& spec) {
  installPrintFontSubstitutions();
  QFont font(spec.face);
  font.setBold(spec.bold);
  const int height = std::max(1, std::abs(spec.height));
  font.setPixelSize(height);
  if (spec.height > 0) {
    // A cell height: the ascent and descent together make the height.
    const double cell = QFontMetricsF(font).height();
    if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
  }
  if (spec.width > 0) {
    const double average = QFontMetricsF(font).averageCharWidth();
    if (average > 0)
      font.setStretch(std::clamp(static_cast<int>(std::lround(spec.width * 100.0 / average)), 1, 4000));
  }
  return font;
}

// The drawing of a job, page by page, played onto whatever device ends it.
class QtCanvas : public Canvas {
 public:
  QtCanvas(int dpiX, int dpiY) : dpiX_(dpiX), dpiY_(dpiY) {}

  int resolutionX() const override { return dpiX_; }
  int resolutionY() const override { return dpiY_; }
  void beginPage() override { pages_.emplace_back(); }
  void endPage() override {}

  int textWidth(const QString& text, const PrintFont& font) const override {
    return static_cast<int>(std::lround(QFontMetricsF(makeFont(font)).horizontalAdvance(text)));
  }

  void text(int x, int y, const QString& text, const PrintFont& font, Align align) override {
    add([x, y, text, font, align](QPainter& p, int, int) {
      const QFont f = makeFont(font);
      const QFontMetricsF m(f);
      const double width = m.horizontalAdvance(text);
      double left = x;
      if (align == Align::Right) left = x - width;
      if (align == Align::Centre) left = x - width / 2;
      p.setFont(f);
      p.setPen(Qt::black);
      p.drawText(QPointF(left, y + m.ascent()), text);
    });
  }

  void line(int x1, int y1, int x2, int y2, const PrintPen& pen) override {
    add([=](QPainter& p, int, int) {
      QPen qpen(Qt::black);
      qpen.setWidth(std::max(1, pen.width));
      p.setPen(qpen);
      p.drawLine(x1, y1, x2, y2);
    });
  }

  void bitmap(int x, int y, int width, int height, const std::string& path) override {
    QImage image(QString::fromStdString(path));
    if (image.isNull() || width <= 0 || height <= 0) return;
    add([=](QPainter& p, int, int) { p.drawImage(QRect(x, y, width, height), image); });
  }

  void metafile(int x, int y, int width, int height, const std::string& path) override {
    auto svg = metafileToSvg(path);
    if (!svg) return;
    auto renderer = std::make_shared<QSvgRenderer>(svg->svg);
    if (!renderer->isValid()) return;
    const QRectF inches = svg->inches;
    add([=](QPainter& p, int dx, int dy) {
      QRectF box(x + inches.x() * dx, y + inches.y() * dy, inches.width() * dx,
                 inches.height() * dy);
      if (width > 0 && height > 0) box = QRectF(x, y, width, height);
      renderer->render(&p, box);
    });
  }

  void raw(std::string_view bytes) override { raw_.append(bytes.data(), static_cast<qsizetype>(bytes.size())); }

  void setUserPaper(int width, int height) override {
    if (width > 0 && height > 0) paper_ = QSizeF(width / 10.0, height / 10.0);
  }

 protected:
  void add(Op op) {
    if (pages_.empty()) pages_.emplace_back();
    pages_.back().push_back(std::move(op));
  }

  void usePaper(QPagedPaintDevice& device) const {
    if (paper_.isValid())
      device.setPageSize(QPageSize(paper_, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
  }

  void play(QPagedPaintDevice& device, int dpiX, int dpiY) const {
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The drawing is in this job's dots; a device of another resolution scales it.
    const double sx = static_cast<double>(device.logicalDpiX()) / dpiX;
    const double sy = static_cast<double>(device.logicalDpiY()) / dpiY;
    bool first = true;
    for (const auto& page : pages_) {
      if (!first) device.newPage();
      first = false;
      painter.save();
      painter.scale(sx, sy);
      for (const Op& op : page) op(painter, dpiX, dpiY);
      painter.restore();
    }
  }

  int dpiX_;
  int dpiY_;
  std::vector<std::vector<Op>> pages_;
  QByteArray raw_;
  QSizeF paper_;
};

class PdfCanvas : public QtCanvas {
 public:
  PdfCanvas(QString path, int dpi) : QtCanvas(dpi, dpi), path_(std::move(path)) {}
  bool end() override {
    QPdfWriter writer(path_);
    writer.setResolution(dpiX_);
    writer.setPageSize(QPageSize(QPageSize::A4));
    usePaper(writer);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Quiln"));
    play(writer, dpiX_, dpiY_);
    return QFile::exists(path_);
  }

 private:
  QString path_;
};

void sendRaw(const QString& printer, const QString& document, const QByteArray& bytes) {
  if (bytes.isEmpty() || printer.isEmpty()) return;
  const QByteArray name = printer.toUtf8();
  const QByteArray title = document.toUtf8();
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), 0, nullptr);
  if (job <= 0) return;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), CUPS_FORMAT_RAW,
                        1) != HTTP_STATUS_CONTINUE)
    return;
  cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), static_cast<size_t>(bytes.size()));
  cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
}

class PrinterCanvas : public QtCanvas {
 public:
  PrinterCanvas(std::unique_ptr<QPrinter> printer, bool preview, QWidget* parent)
      : QtCanvas(printer->resolution(), printer->resolution()),
        printer_(std::move(printer)),
        preview_(preview),
        parent_(parent) {}

  bool end() override {
    usePaper(*printer_);
    bool printed = true;
    if (preview_) {
      QPrintPreviewDialog dialog(printer_.get(), parent_);
      QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                       [this](QPrinter* p) { play(*p, dpiX_, dpiY_); });
      // The dialog accepts only when the operator printed from it.
      printed = dialog.exec() == QDialog::Accepted;
    } else {
      play(*printer_, dpiX_, dpiY_);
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

void installPrintFontSubstitutions() {
  static const bool done = [] {
    const QStringList sans = {QStringLiteral("Loma"), QStringLiteral("Garuda"),
                              QStringLiteral("Waree"), QStringLiteral("DejaVu Sans")};
    const QStringList serif = {QStringLiteral("Norasi"), QStringLiteral("Kinnari"),
                               QStringLiteral("Laksaman"), QStringLiteral("DejaVu Serif")};
    for (const char* f : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Arial", "CordiaUPC",
                          "Cordia New", "BrowalliaUPC", "Browallia New", "System"})
      QFont::insertSubstitutions(QString::fromLatin1(f), sans);
    for (const char* f : {"EucrosiaUPC", "AngsanaUPC", "Angsana New", "Times New Roman",
                          "JasmineUPC", "IrisUPC", "FreesiaUPC", "KodchiangUPC", "LilyUPC",
                          "DilleniaUPC"})
      QFont::insertSubstitutions(QString::fromLatin1(f), serif);
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("TlwgMono"), QStringLiteral("DejaVu Sans Mono")});
    return true;
  }();
  (void)done;
}

QFont qtPrintFont(const PrintFont& font) { return makeFont(font); }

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

std::unique_ptr<Canvas> pdfCanvas(const QString& path, int dpi) {
  return std::make_unique<PdfCanvas>(path, std::max(1, dpi));
}

}  // namespace quiln::platform
