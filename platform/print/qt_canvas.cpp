#include "platform/print/qt_canvas.h"

#include <QBuffer>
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
      // A text in several faces comes as one run per face in no set order (Qt keeps them by its
      // font engines' addresses): left to right, its first run (the one that reads as the whole
      // text in a PDF file) is where it begins, whichever shaper laid it out.
      std::stable_sort(shaped.runs.begin(), shaped.runs.end(), [](const QGlyphRun& a, const QGlyphRun& b) {
        const QList<QPointF> pa = a.positions(), pb = b.positions();
        return !pa.isEmpty() && !pb.isEmpty() && pa.front().x() < pb.front().x();
      });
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
      if (!started_ || !drawnByQt_) return started_ && QFile::exists(path_);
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

  // started_ and drawnByQt_ are read after the join. A job this writer cannot write as Qt's engine
  // would (a picture on a page, a face the engine draws otherwise) is left to the engine at the end.
  void write(QSizeF paper) {
    pdf::OwnText own;
    bool whole = false;
    {
      QPdfWriter writer(path_);
      setUp(writer, paper);
      Writer pages(*this, writer, paper);
      started_ = pages.started();
      if (!started_) return;
      for (;;) {
        const std::vector<Item>* page = nullptr;
        {
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [&] { return !queue_.empty() || finishing_ || dropping_; });
          if (dropping_) return;
          if (queue_.empty()) break;
          page = queue_.front();
          queue_.pop_front();
        }
        if (!pages.page(*page)) {
          drawnByQt_ = true;
          return;
        }
      }
      whole = pages.finish(own);
    }
    if (!whole || (!own.faces.empty() && !pdf::addOwnText(path_, own))) drawnByQt_ = true;
  }

  // Writes the pages' rules through Qt's engine and their texts itself (pdf_text.h). The engine
  // learns how it writes each face from a page of one glyph in a file of its own (a probe), and
  // which face objects share their glyphs' numbering from that file's names for them.
  class Writer {
   public:
    Writer(const PdfCanvas& canvas, QPdfWriter& device, QSizeF paper)
        : device_(device), shaper_(&device), painter_(&device) {
      probeBuffer_.open(QIODevice::WriteOnly);
      probe_ = std::make_unique<QPdfWriter>(&probeBuffer_);
      canvas.setUp(*probe_, paper);
      probePainter_ = std::make_unique<QPainter>(probe_.get());
      if (painter_.isActive()) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
      }
      // This writer draws in the device's own dots.
      scaled_ = device.logicalDpiX() != canvas.dpiX_ || device.logicalDpiY() != canvas.dpiY_;
    }

    bool started() const { return painter_.isActive(); }

    bool page(const std::vector<Item>& items) {
      if (scaled_ || !probePainter_->isActive()) return false;
      if (!first_) device_.newPage();
      first_ = false;
      batches_.clear();
      // The engine's state goes as it went when it drew the texts too, so that it writes the rules
      // as it did then: a first pen of its own turns its rules from filled outlines into strokes.
      // A glyph run of no glyphs takes a pen to it and writes no text.
      painter_.save();
      for (const Item& item : items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
          addText(batches_, shaper_, *t, true);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
          drawLine(painter_, *l);
        } else {
          return false;
        }
      }
      for (const GlyphBatch& b : batches_) {
        painter_.setPen(b.needsText ? pdf::markColour() : QColor(Qt::black));
        QGlyphRun none;
        none.setRawFont(b.font);
        painter_.drawGlyphRun(QPointF(0, 0), none);
      }
      painter_.restore();
      std::string& stream = pages_.emplace_back();
      if (batches_.empty()) return true;
      std::vector<const Face*> faces;
      for (const GlyphBatch& b : batches_) {
        const Face* face = b.glyphs.isEmpty() ? nullptr : faceOf(b.font, b.glyphs.front());
        if (!b.glyphs.isEmpty() && !face) return false;
        faces.push_back(face);
      }
      text_.begin(matrix_);
      for (size_t i = 0; i < batches_.size(); ++i) {
        const GlyphBatch& b = batches_[i];
        if (!faces[i]) continue;
        Group& group = groups_[faces[i]->group];
        ids_.clear();
        for (quint32 g : b.glyphs) {
          const auto id = group.id(g);
          if (!id) return false;
          ids_.push_back(*id);
        }
        at_.assign(b.positions.begin(), b.positions.end());
        text_.run(group.name, faces[i]->style, ids_, at_, b.needsText ? b.texts : pdf::MarkedRun());
      }
      stream = text_.finish();
      return true;
    }

    // Draws every face's glyphs on a last page, in the order the streams number them, and ends
    // the file; own: what the file is to get.
    bool finish(pdf::OwnText& own) {
      probePainter_->end();
      bool any = false;
      for (const Group& g : groups_) any = any || !g.glyphs.empty();
      if (any) {
        device_.newPage();
        painter_.setPen(Qt::black);
        for (const Group& g : groups_) {
          if (g.glyphs.empty()) continue;
          QGlyphRun run;
          run.setRawFont(g.font);
          run.setGlyphIndexes(QList<quint32>(g.glyphs.begin(), g.glyphs.end()));
          run.setPositions(QList<QPointF>(static_cast<qsizetype>(g.glyphs.size()), QPointF(0, 0)));
          painter_.drawGlyphRun(QPointF(0, 0), run);
          own.faces.push_back({g.name, g.ids});
        }
        own.pages = std::move(pages_);
      }
      return painter_.end();
    }

   private:
    // A face object (a size of a face, bold or not) and how the engine writes it.
    struct Face {
      QRawFont font;
      pdf::FaceStyle style;
      size_t group;
    };
    // The faces the engine embeds as one font: one numbering of their glyphs, from 1 in the
    // order they first come (0 stays the missing glyph's).
    struct Group {
      std::string qtName, name;
      QRawFont font;
      std::vector<uint16_t> numbers = std::vector<uint16_t>(0x10000, 0);
      std::vector<quint32> glyphs;
      std::vector<uint16_t> ids;
      std::optional<uint16_t> id(quint32 glyph) {
        if (glyph == 0) {
          if (!zero) {
            zero = true;
            glyphs.push_back(0);
            ids.push_back(0);
          }
          return 0;
        }
        if (glyph > 0xFFFF) return std::nullopt;
        if (numbers[glyph] == 0) {
          if (next >= 0xFFFF) return std::nullopt;
          numbers[glyph] = static_cast<uint16_t>(next++);
          glyphs.push_back(glyph);
          ids.push_back(numbers[glyph]);
        }
        return numbers[glyph];
      }
      int next = 1;
      bool zero = false;
    };

    const Face* faceOf(const QRawFont& font, quint32 glyph) {
      for (const Face& f : faces_)
        if (f.font == font) return &f;
      QGlyphRun run;
      run.setRawFont(font);
      run.setGlyphIndexes({glyph});
      run.setPositions({QPointF(0, 0)});
      probePainter_->setPen(Qt::black);
      probePainter_->drawGlyphRun(QPointF(0, 0), run);
      probe_->newPage();
      const QByteArray& bytes = probeBuffer_.data();
      const auto content = pdf::lastStream(
          std::string_view(bytes.constData() + probed_, static_cast<size_t>(bytes.size() - probed_)));
      probed_ = bytes.size();
      const auto page = content ? pdf::probedPage(*content) : std::nullopt;
      if (!page || (!matrix_.empty() && matrix_ != page->matrix)) return nullptr;
      matrix_ = page->matrix;
      auto g = std::find_if(groups_.begin(), groups_.end(), [&](const Group& x) { return x.qtName == page->face.name; });
      if (g == groups_.end()) {
        g = groups_.insert(groups_.end(), Group{});
        g->qtName = page->face.name;
        g->name = "/Qf" + std::to_string(groups_.size());
        g->font = font;
      }
      faces_.push_back({font, page->face, static_cast<size_t>(g - groups_.begin())});
      return &faces_.back();
    }

    QPagedPaintDevice& device_;
    TextShaper shaper_;
    QPainter painter_;
    QBuffer probeBuffer_;
    std::unique_ptr<QPdfWriter> probe_;
    std::unique_ptr<QPainter> probePainter_;
    qsizetype probed_ = 0;
    bool scaled_ = false, first_ = true;
    std::string matrix_;
    std::deque<Face> faces_;  // stays where it is as faces are added
    std::vector<Group> groups_;
    std::vector<GlyphBatch> batches_;
    std::vector<uint16_t> ids_;
    std::vector<QPointF> at_;
    pdf::PageText text_;
    std::vector<std::string> pages_;
  };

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
  bool started_ = false, drawnByQt_ = false;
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
void QtCanvas::addText(std::vector<GlyphBatch>& batches, TextShaper& shaper, const TextItem& t, bool marked) {
  const TextShaper::Shaped& shaped = shaper.shape(t.text, t.font);
  double left = t.x;
  if (t.align == Align::Right) left = t.x - shaped.width;
  if (t.align == Align::Centre) left = t.x - shaped.width / 2;
  const QPointF at(left, t.y + shaper.ascent(t.font));
  for (qsizetype r = 0; r < shaped.runs.size(); ++r) {
    const QGlyphRun& run = shaped.runs[r];
    const QRawFont font = run.rawFont();
    auto b = std::find_if(batches.begin(), batches.end(), [&](const GlyphBatch& x) { return x.font == font; });
    if (b == batches.end()) b = batches.insert(batches.end(), GlyphBatch{font, {}, {}, {}, false});
    b->glyphs.append(run.glyphIndexes());
    for (const QPointF& p : run.positions()) b->positions.append(p + at);
    if (marked) {
      pdf::TextSpan span{static_cast<int>(run.glyphIndexes().size()), std::nullopt};
      if (!shaped.readsAsDrawn) {
        // The whole text on its first run; the glyphs of its other runs read as nothing.
        span.text = r == 0 ? t.text : QString();
        b->needsText = true;
      }
      b->texts.push_back(std::move(span));
    }
  }
}

void QtCanvas::drawLine(QPainter& painter, const LineItem& l) {
  QPen pen(Qt::black);
  pen.setWidth(l.width);
  painter.setPen(pen);
  painter.drawLine(l.x1, l.y1, l.x2, l.y2);
}

// A page's texts go out as one glyph run per font, drawn where the first step that is neither a
// text nor a rule comes (black text and black rules look the same in either order): the device
// then starts a text object once per font instead of once per cell. With marked set (a PDF
// file), a run holding a text whose glyphs do not read as its characters is drawn in the mark
// colour and its texts listed, for the file's text pass.
void QtCanvas::playPage(QPainter& painter, TextShaper& shaper, const std::vector<Item>& page,
                        std::vector<pdf::MarkedRun>* marked) const {
  std::vector<GlyphBatch> batches;
  auto flush = [&] {
    for (GlyphBatch& b : batches) {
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
      addText(batches, shaper, *t, marked != nullptr);
    } else if (const auto* l = std::get_if<LineItem>(&item)) {
      drawLine(painter, *l);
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
