#include "platform/print/qt_canvas.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSvgRenderer>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <map>
#include <tuple>

#include "platform/print/metafile_svg.h"
#include "platform/print/pdf_text.h"

namespace quiln::platform {
namespace {

QFont makeFont(const PrintFont& wanted) {
  installPrintFontSubstitutions();
  QFont font(wanted.face);
  font.setBold(wanted.bold);
  const int height = std::max(1, std::abs(wanted.height));
  font.setPixelSize(height);
  if (wanted.height > 0) {
    // A cell height: the ascent and descent together make the height.
    const double cell = QFontMetricsF(font).height();
    if (cell > 0)
      font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
  }
  if (wanted.width > 0) {
    const double average = QFontMetricsF(font).averageCharWidth();
    if (average > 0)
      font.setStretch(
          std::clamp(static_cast<int>(std::lround(wanted.width * 100.0 / average)), 1, 4000));
  }
  return font;
}

}  // namespace

class TextShaper {
 public:
  explicit TextShaper(QPaintDevice* device = nullptr) : device_(device) {}

  struct Shaped {
    QList<QGlyphRun> runs;  // positioned with the baseline at y = 0
    double width = 0;       // the advance, trailing blanks included
    // Each glyph stands for its own character, in order: no marks positioned or substituted, no
    // character split or joined. Otherwise a PDF reads the text back only from an ActualText span.
    bool readsAsDrawn = true;
  };

  const Shaped& shape(const QString& text, const PrintFont& wanted) {
    Face& face = faceOf(wanted);
    if (auto it = face.texts.constFind(text); it != face.texts.constEnd()) return *it;
    if (face.texts.size() >= kMaxTexts) face.texts.clear();  // ticket numbers and weights do not repeat
    std::optional<Shaped> shaped = sideBySide(face, text);
    return *face.texts.insert(text, shaped ? std::move(*shaped) : laidOut(face.font, text));
  }

  double ascent(const PrintFont& wanted) { return faceOf(wanted).ascent; }

 private:
  struct Face;
  Shaped laidOut(const QFont& font, const QString& text) const {
    Shaped shaped;
    QTextLayout layout(text, font, device_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    layout.endLayout();
    if (line.isValid()) {
      shaped.width = line.horizontalAdvance();
      shaped.runs = layout.glyphRuns();
      const double baseline = line.ascent();
      qsizetype glyphs = 0;
      for (QGlyphRun& run : shaped.runs) {
        QList<QPointF> at = run.positions();
        for (QPointF& p : at) p.ry() -= baseline;
        run.setPositions(at);
        glyphs += run.glyphIndexes().size();
      }
      shaped.readsAsDrawn = readsAsDrawn(text, glyphs);
    }
    return shaped;
  }

  // Texts of digits and number signs (ticket numbers, weights, dates) are most of a report's
  // distinct texts. Each pair of these characters is laid out once per face: where every pair
  // draws its two glyphs, a kerning of the pair at most moving the second (and what follows) along
  // the line, such a text is drawn from its characters' glyphs and its pairs' kerning without a
  // layout of its own; elsewhere nullopt. The pairs cost a couple of hundred layouts, so a face is
  // checked only once it has laid out a few dozen such texts (a ticket never pays for it).
  static constexpr std::u16string_view kPlain = u"0123456789,.-/";
  static constexpr int kLaidOutBeforeCheck = 32;
  std::optional<Shaped> sideBySide(Face& face, const QString& text) {
    if (text.size() < 2) return std::nullopt;
    for (QChar c : text)
      if (kPlain.find(c.unicode()) == std::u16string_view::npos) return std::nullopt;
    if (!face.plainChecked && ++face.plainLaidOut <= kLaidOutBeforeCheck) return std::nullopt;
    if (!face.plainChecked) checkPlain(face);
    if (!face.plain) return std::nullopt;
    return composed(face, text);
  }

  Shaped composed(const Face& face, const QString& text) const {
    QList<quint32> glyphs;
    QList<QPointF> at;
    double pen = 0;
    size_t before = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const size_t c = kPlain.find(text[i].unicode());
      const Single& one = face.singles[c];
      const Kerning kern = i > 0 ? face.kerning[before][c] : Kerning{};
      if (i > 0) pen += face.singles[before].advance + kern.advance;
      glyphs.append(one.glyph);
      at.append(one.at + QPointF(pen + kern.place, 0));
      before = c;
    }
    QGlyphRun run;
    run.setRawFont(face.plainFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(at);
    Shaped shaped;
    shaped.runs = {run};
    shaped.width = pen + face.singles[before].advance;
    return shaped;
  }

  void checkPlain(Face& face) const {
    face.plainChecked = true;
    for (size_t i = 0; i < kPlain.size(); ++i) {
      const Shaped one = laidOut(face.font, QString(QChar(kPlain[i])));
      if (one.runs.size() != 1 || one.runs[0].glyphIndexes().size() != 1 || !one.readsAsDrawn) return;
      if (i > 0 && one.runs[0].rawFont() != face.plainFont) return;
      face.plainFont = one.runs[0].rawFont();
      face.singles[i] = {one.runs[0].glyphIndexes()[0], one.runs[0].positions()[0], one.width};
    }
    for (size_t i = 0; i < kPlain.size(); ++i)
      for (size_t k = 0; k < kPlain.size(); ++k) {
        const Single &a = face.singles[i], &b = face.singles[k];
        const Shaped pair = laidOut(face.font, QString(QChar(kPlain[i])) + QChar(kPlain[k]));
        if (pair.runs.size() != 1 || pair.runs[0].rawFont() != face.plainFont) return;
        const QList<QPointF> at = pair.runs[0].positions();
        if (pair.runs[0].glyphIndexes() != QList<quint32>{a.glyph, b.glyph} || at[0] != a.at || at[1].y() != b.at.y())
          return;
        Kerning& kern = face.kerning[i][k];
        kern.advance = pair.width - a.advance - b.advance;
        kern.place = at[1].x() - a.advance - kern.advance - b.at.x();
      }
    face.plain = true;
  }

  static bool readsAsDrawn(const QString& text, qsizetype glyphs) {
    qsizetype characters = 0;
    for (char32_t c : text.toUcs4()) {
      ++characters;
      // SARA AM (and Lao AM) is drawn as NIKHAHIT and SARA AA.
      if (c == 0x0E33 || c == 0x0EB3) return false;
      const QChar::Category category = QChar::category(c);
      if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
          category == QChar::Mark_Enclosing)
        return false;
    }
    return characters == glyphs;
  }

  static constexpr qsizetype kMaxTexts = 50000;
  struct Single {
    quint32 glyph = 0;
    QPointF at;
    double advance = 0;
  };
  // What a pair's layout adds to the first glyph's advance, and to the second glyph's place alone.
  struct Kerning {
    double advance = 0, place = 0;
  };
  struct Face {
    QFont font;
    double ascent = 0;
    QHash<QString, Shaped> texts;
    bool plainChecked = false, plain = false;
    int plainLaidOut = 0;
    QRawFont plainFont;
    std::array<Single, kPlain.size()> singles;
    std::array<std::array<Kerning, kPlain.size()>, kPlain.size()> kerning;
  };
  Face& faceOf(const PrintFont& wanted) {
    // A page's texts mostly come one after another in the same font.
    if (last_ != nullptr && lastFont_ == wanted) return *last_;
    auto key = std::make_tuple(wanted.face, wanted.height, wanted.width, wanted.bold);
    auto it = faces_.find(key);
    if (it == faces_.end()) {
      Face face;
      face.font = device_ ? QFont(makeFont(wanted), device_) : makeFont(wanted);
      face.ascent = QFontMetricsF(face.font).ascent();
      it = faces_.emplace(std::move(key), std::move(face)).first;
    }
    lastFont_ = wanted;
    last_ = &it->second;
    return *last_;
  }

  QPaintDevice* device_;
  std::map<std::tuple<QString, int, int, bool>, Face> faces_;
  PrintFont lastFont_;
  Face* last_ = nullptr;
};

namespace {

// A PDF job writes each page as soon as the next one begins, on a thread of its own, so that the
// report's walk and the PDF engine's writing share the machine's cores. A job that draws a
// metafile or changes its paper after the first page went out is written again at the end on the
// caller's thread, as any other canvas plays.
class PdfCanvas : public QtCanvas {
 public:
  PdfCanvas(QString path, int dpi) : QtCanvas(dpi, dpi), path_(std::move(path)) {}
  ~PdfCanvas() override { stopWriter(true); }

  void beginPage() override {
    if (!pages_.empty()) pass(pages_.back());
    QtCanvas::beginPage();
  }
  void metafile(int x, int y, int width, int height, const std::string& path) override {
    abandon();  // the SVG renderer stays on this thread
    QtCanvas::metafile(x, y, width, height, path);
  }
  void setUserPaper(int width, int height) override {
    const QSizeF before = paper_;
    QtCanvas::setUserPaper(width, height);
    if (paper_ != before && state_ == State::Streaming) abandon();
  }

  bool end() override {
    if (state_ == State::Streaming) {
      if (!pages_.empty()) pass(pages_.back());
      stopWriter(false);
      return started_ && QFile::exists(path_);
    }
    stopWriter(true);
    bool started = false;
    {
      QPdfWriter writer(path_);
      setUp(writer, paper_);
      started = play(writer, path_);
    }
    return started && QFile::exists(path_);
  }

 private:
  enum class State { Idle, Streaming, Abandoned };

  void setUp(QPdfWriter& writer, QSizeF paper) const {
    writer.setResolution(dpiX_);
    writer.setPageSize(QPageSize(QPageSize::A4));
    if (paper.isValid()) writer.setPageSize(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Quiln"));
  }

  // Hands a finished page to the writer, starting it with the first.
  void pass(const std::vector<Item>& page) {
    if (state_ == State::Abandoned) return;
    if (state_ == State::Idle) {
      state_ = State::Streaming;
      writer_ = std::thread([this, paper = paper_] { write(paper); });
    }
    std::lock_guard lock(mutex_);
    queue_.push_back(&page);
    wake_.notify_one();
  }

  void write(QSizeF paper) {
    QPdfWriter writer(path_);
    setUp(writer, paper);
    Playback playback(*this, writer, path_);
    started_ = playback.started();  // read after the join
    if (!started_) return;
    for (;;) {
      const std::vector<Item>* page = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty() || finishing_ || dropping_; });
        if (dropping_ || queue_.empty()) return;
        page = queue_.front();
        queue_.pop_front();
      }
      playback.page(*page);
    }
  }

  // Ends the writer thread: after the pages passed so far, or at once when dropping them.
  void stopWriter(bool drop) {
    if (!writer_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      (drop ? dropping_ : finishing_) = true;
      wake_.notify_one();
    }
    writer_.join();
  }

  void abandon() {
    stopWriter(true);
    state_ = State::Abandoned;
  }

  QString path_;
  State state_ = State::Idle;
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<const std::vector<Item>*> queue_;
  bool finishing_ = false, dropping_ = false;
  bool started_ = false;
};

}  // namespace

QtCanvas::QtCanvas(int dpiX, int dpiY, QSizeF page)
    : dpiX_(dpiX), dpiY_(dpiY), page_(page), measure_(std::make_unique<TextShaper>()) {}

QtCanvas::~QtCanvas() = default;

int QtCanvas::textWidth(const QString& text, const PrintFont& font) const {
  return static_cast<int>(std::lround(measure_->shape(text, font).width));
}

void QtCanvas::text(int x, int y, const QString& text, const PrintFont& font, Align align) {
  add(TextItem{x, y, text, font, align});
}

void QtCanvas::line(int x1, int y1, int x2, int y2, const PrintPen& pen) {
  add(LineItem{x1, y1, x2, y2, std::max(1, pen.width)});
}

void QtCanvas::bitmap(int x, int y, int width, int height, const std::string& path) {
  QImage image(QString::fromStdString(path));
  if (image.isNull() || width <= 0 || height <= 0) return;
  add([=](QPainter& p, int, int) { p.drawImage(QRect(x, y, width, height), image); });
}

void QtCanvas::metafile(int x, int y, int width, int height, const std::string& path) {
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

void QtCanvas::raw(std::string_view bytes) {
  raw_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void QtCanvas::setUserPaper(int width, int height) {
  if (width > 0 && height > 0) paper_ = QSizeF(width / 10.0, height / 10.0);
}

int QtCanvas::pageWidth() const {
  const double inches = paper_.isValid() ? paper_.width() / 25.4 : page_.width();
  return static_cast<int>(std::lround(inches * dpiX_));
}

int QtCanvas::pageHeight() const {
  const double inches = paper_.isValid() ? paper_.height() / 25.4 : page_.height();
  return static_cast<int>(std::lround(inches * dpiY_));
}

void QtCanvas::add(Item item) {
  if (pages_.empty()) pages_.emplace_back();
  pages_.back().push_back(std::move(item));
}

void QtCanvas::usePaper(QPagedPaintDevice& device) const {
  if (paper_.isValid())
    device.setPageSize(
        QPageSize(paper_, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
}

bool QtCanvas::play(QPagedPaintDevice& device, const QString& pdfFile) const {
  Playback playback(*this, device, pdfFile);
  if (!playback.started()) return false;
  for (const auto& page : pages_) playback.page(page);
  return true;
}

QtCanvas::Playback::Playback(const QtCanvas& canvas, QPagedPaintDevice& device, QString pdfFile)
    : canvas_(canvas),
      device_(device),
      pdfFile_(std::move(pdfFile)),
      shaper_(std::make_unique<TextShaper>(&device)),
      painter_(std::make_unique<QPainter>(&device)),
      // The drawing is in this job's dots; a device of another resolution scales it.
      sx_(static_cast<double>(device.logicalDpiX()) / canvas.dpiX_),
      sy_(static_cast<double>(device.logicalDpiY()) / canvas.dpiY_) {
  if (!painter_->isActive()) return;
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setRenderHint(QPainter::TextAntialiasing);
}

QtCanvas::Playback::~Playback() {
  if (!painter_->isActive()) return;
  painter_->end();
  if (!pdfFile_.isEmpty()) (void)pdf::addActualText(pdfFile_, marked_);
}

bool QtCanvas::Playback::started() const { return painter_->isActive(); }

void QtCanvas::Playback::page(const std::vector<Item>& items) {
  if (!first_) device_.newPage();
  first_ = false;
  painter_->save();
  painter_->scale(sx_, sy_);
  std::vector<pdf::MarkedRun>* marked = nullptr;
  if (!pdfFile_.isEmpty()) marked = &marked_.emplace_back();
  canvas_.playPage(*painter_, *shaper_, items, marked);
  painter_->restore();
}

// A page's texts go out as one glyph run per font, drawn where the first step that is neither a
// text nor a rule comes (black text and black rules look the same in either order): the device
// then starts a text object once per font instead of once per cell. With marked set (a PDF
// file), a run holding a text whose glyphs do not read as its characters is drawn in the mark
// colour and its texts listed, for the file's text pass.
void QtCanvas::playPage(QPainter& painter, TextShaper& shaper, const std::vector<Item>& page,
                        std::vector<pdf::MarkedRun>* marked) const {
  struct Batch {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    pdf::MarkedRun texts;
    bool needsText = false;
  };
  std::vector<Batch> batches;
  auto flush = [&] {
    for (Batch& b : batches) {
      const bool mark = marked && b.needsText;
      painter.setPen(mark ? pdf::markColour() : QColor(Qt::black));
      QGlyphRun run;
      run.setRawFont(b.font);
      run.setGlyphIndexes(b.glyphs);
      run.setPositions(b.positions);
      painter.drawGlyphRun(QPointF(0, 0), run);
      if (mark) marked->push_back(std::move(b.texts));
    }
    batches.clear();
  };
  for (const Item& item : page) {
    if (const auto* t = std::get_if<TextItem>(&item)) {
      const TextShaper::Shaped& shaped = shaper.shape(t->text, t->font);
      double left = t->x;
      if (t->align == Align::Right) left = t->x - shaped.width;
      if (t->align == Align::Centre) left = t->x - shaped.width / 2;
      const QPointF at(left, t->y + shaper.ascent(t->font));
      for (qsizetype r = 0; r < shaped.runs.size(); ++r) {
        const QGlyphRun& run = shaped.runs[r];
        const QRawFont font = run.rawFont();
        auto b = std::find_if(batches.begin(), batches.end(), [&](const Batch& x) { return x.font == font; });
        if (b == batches.end()) b = batches.insert(batches.end(), Batch{font, {}, {}, {}, false});
        b->glyphs.append(run.glyphIndexes());
        for (const QPointF& p : run.positions()) b->positions.append(p + at);
        if (marked) {
          pdf::TextSpan span{static_cast<int>(run.glyphIndexes().size()), std::nullopt};
          if (!shaped.readsAsDrawn) {
            // The whole text on its first run; the glyphs of its other runs read as nothing.
            span.text = r == 0 ? t->text : QString();
            b->needsText = true;
          }
          b->texts.push_back(std::move(span));
        }
      }
    } else if (const auto* l = std::get_if<LineItem>(&item)) {
      QPen pen(Qt::black);
      pen.setWidth(l->width);
      painter.setPen(pen);
      painter.drawLine(l->x1, l->y1, l->x2, l->y2);
    } else {
      flush();
      std::get<Op>(item)(painter, dpiX_, dpiY_);
    }
  }
  flush();
}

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

std::unique_ptr<Canvas> pdfCanvas(const QString& path, int dpi) {
  return std::make_unique<PdfCanvas>(path, std::max(1, dpi));
}

}  // namespace quiln::platform
