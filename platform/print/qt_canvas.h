#pragma once
// A canvas on Qt's painter: the job keeps its drawing until it ends, then plays it onto a paged
// device (a printer, the preview, a PDF file) as often as that needs. Links no widgets.
#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QSizeF>
#include <deque>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "platform/ports/print_device.h"
#include "platform/print/pdf_text.h"

class QFont;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace quiln::platform {

class TextShaper;

class QtCanvas : public Canvas {
 public:
  // page: the printable size of the device's page in inches.
  QtCanvas(int dpiX, int dpiY, QSizeF page = QSizeF(210 / 25.4, 297 / 25.4));
  ~QtCanvas() override;

  int resolutionX() const override { return dpiX_; }
  int resolutionY() const override { return dpiY_; }
  void beginPage() override {
    // Pages of a report hold about as many items as the one before.
    const size_t last = pages_.empty() ? 0 : pages_.back().size();
    pages_.emplace_back().reserve(last);
  }
  void endPage() override {}
  int textWidth(const QString& text, const PrintFont& font) const override;
  void text(int x, int y, const QString& text, const PrintFont& font, Align align) override;
  void line(int x1, int y1, int x2, int y2, const PrintPen& pen) override;
  void bitmap(int x, int y, int width, int height, const std::string& path) override;
  void metafile(int x, int y, int width, int height, const std::string& path) override;
  void raw(std::string_view bytes) override;
  void setUserPaper(int width, int height) override;
  int pageWidth() const override;
  int pageHeight() const override;

 protected:
  // What a page holds: texts and rules as they are (play() draws a page's texts together), and
  // anything else as a drawing step.
  struct TextItem {
    int x, y;
    QString text;
    PrintFont font;
    Align align;
  };
  struct LineItem {
    int x1, y1, x2, y2;
    int width;
  };
  using Op = std::function<void(QPainter&, int dpiX, int dpiY)>;
  using Item = std::variant<TextItem, LineItem, Op>;
  // A page's texts as one glyph run per font, the fonts in the order they first come. With marked
  // set, each text's glyphs are listed in texts, and needsText tells that one of them does not
  // read as its characters (pdf_text.h).
  struct GlyphBatch {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    pdf::MarkedRun texts;
    bool needsText = false;
  };
  static void addText(std::vector<GlyphBatch>& batches, TextShaper& shaper, const TextItem& text, bool marked);
  static void drawLine(QPainter& painter, const LineItem& line);
  void add(Item item);
  // The user paper, when a template set one.
  void usePaper(QPagedPaintDevice& device) const;
  // Draws every page onto device, scaled from this job's dots to the device's; false when the
  // device would not start (a file that cannot be written). pdfFile: the file the device writes
  // through Qt's PDF engine (empty for any other device), whose texts are made to read back as
  // themselves once it is written (pdf_text.h).
  bool play(QPagedPaintDevice& device, const QString& pdfFile = QString()) const;
  // Draws pages onto a device one by one (play() is one of these over every page); the painter
  // ends, and a PDF file gets its texts, when it goes.
  class Playback {
   public:
    Playback(const QtCanvas& canvas, QPagedPaintDevice& device, QString pdfFile = QString());
    ~Playback();
    void page(const std::vector<Item>& items);
    bool started() const;  // the device took the painter

   private:
    const QtCanvas& canvas_;
    QPagedPaintDevice& device_;
    QString pdfFile_;
    pdf::MarkedPages marked_;
    std::unique_ptr<TextShaper> shaper_;
    std::unique_ptr<QPainter> painter_;
    double sx_, sy_;
    bool first_ = true;
  };

  int dpiX_;
  int dpiY_;
  std::deque<std::vector<Item>> pages_;  // a page stays where it is while later ones are added
  QByteArray raw_;
  QSizeF page_;   // inches
  QSizeF paper_;  // millimetres, when a user paper was set

 private:
  // Texts are shaped once per font and text: a report repeats most of its cells (dates, codes,
  // headings) on every page. One shaper measures for the job; play() uses one per device.
  std::unique_ptr<TextShaper> measure_;
  void playPage(QPainter& painter, TextShaper& shaper, const std::vector<Item>& page,
                std::vector<pdf::MarkedRun>* marked) const;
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
