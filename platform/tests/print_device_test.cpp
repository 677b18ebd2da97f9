// The PDF job end to end: text, lines and metafiles reach the file; missing and damaged
// pictures draw nothing and do not stop the job; Thai text reads back as it was written.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/print/metafile_svg.h"
#include "platform/print/pdf_text.h"
#include "platform/print/qt_canvas.h"
#include "platform/testing/pdf_words.h"

namespace quiln::platform {
namespace {

// A placeable WMF of 1 x 0.5 inch holding a rectangle round its edge and a diagonal line.
QByteArray smallWmf() {
  std::vector<std::uint16_t> w;
  auto rec = [&](std::uint16_t fn, std::vector<std::uint16_t> params) {
    const std::uint32_t size = 3 + static_cast<std::uint32_t>(params.size());
    w.push_back(size & 0xFFFF);
    w.push_back(size >> 16);
    w.push_back(fn);
    w.insert(w.end(), params.begin(), params.end());
  };
  std::vector<std::uint16_t> head = {0xCDD7, 0x9AC6, 0, 0, 0, 1440, 720, 1440, 0, 0};
  std::uint16_t sum = 0;
  for (auto v : head) sum ^= v;
  head.push_back(sum);
  std::vector<std::uint16_t> body;
  w.clear();
  rec(0x020B, {0, 0});                 // window origin
  rec(0x020C, {720, 1440});            // window extent
  rec(0x02FA, {0, 20, 0, 0, 0});       // black pen 20 wide
  rec(0x012D, {0});                    // select it
  rec(0x041B, {700, 1420, 20, 20});    // rectangle
  rec(0x0214, {0, 0});                 // move to
  rec(0x0213, {720, 1440});            // line to
  rec(0x0000, {});                     // end
  body = w;
  const std::uint32_t words = 9 + static_cast<std::uint32_t>(body.size());
  std::vector<std::uint16_t> meta = {1, 9, 0x0300, static_cast<std::uint16_t>(words & 0xFFFF),
                                     static_cast<std::uint16_t>(words >> 16), 1, 8, 0, 0};
  QByteArray out;
  for (auto list : {&head, &meta, &body})
    for (auto v : *list) {
      out.append(static_cast<char>(v & 0xFF));
      out.append(static_cast<char>(v >> 8));
    }
  return out;
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(MetafileSvg, PlaceableWmfBecomesSvgAtItsOwnSize) {
  QTemporaryDir dir;
  const QString wmf = dir.filePath(QStringLiteral("form.wmf"));
  ASSERT_TRUE(write(wmf, smallWmf()));
  auto svg = metafileToSvg(wmf.toStdString());
  ASSERT_TRUE(svg.has_value());
  EXPECT_TRUE(svg->svg.contains("<svg"));
  // The drawn box: the frame, widened by half the pen.
  EXPECT_NEAR(svg->inches.width(), 1.0, 0.02);
  EXPECT_NEAR(svg->inches.height(), 0.5, 0.02);

  const QString bad = dir.filePath(QStringLiteral("bad.emf"));
  QByteArray damaged = smallWmf();
  damaged.truncate(30);
  ASSERT_TRUE(write(bad, damaged));
  EXPECT_FALSE(metafileToSvg(bad.toStdString()).has_value());
  EXPECT_FALSE(metafileToSvg(dir.filePath(QStringLiteral("none.wmf")).toStdString()).has_value());
}

TEST(PdfCanvas, WritesTextLinesAndMetafileSkippingMissingPictures) {
  QTemporaryDir dir;
  const QString wmf = dir.filePath(QStringLiteral("form.wmf"));
  ASSERT_TRUE(write(wmf, smallWmf()));
  const QString pdf = dir.filePath(QStringLiteral("ticket.pdf"));
  auto job = pdfCanvas(pdf, 200);
  EXPECT_EQ(job->resolutionY(), 200);
  const PrintFont font{QStringLiteral("EucrosiaUPC"), -40, 0, false};
  job->beginPage();
  job->metafile(0, 0, 0, 0, wmf.toStdString());
  job->bitmap(10, 10, 100, 100, dir.filePath(QStringLiteral("none.bmp")).toStdString());
  job->metafile(0, 0, 0, 0, dir.filePath(QStringLiteral("none.wmf")).toStdString());
  job->text(100, 200, QString::fromUtf8("ใบชั่งน้ำหนัก 12345"), font, Align::Left);
  job->line(100, 260, 900, 260, PrintPen{3});
  job->endPage();
  job->beginPage();
  job->text(900, 100, QStringLiteral("page two"), font, Align::Right);
  job->endPage();
  EXPECT_GT(job->textWidth(QStringLiteral("WWW"), font), job->textWidth(QStringLiteral("i"), font));
  ASSERT_TRUE(job->end());

  const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("12345"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("page two")));
  EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));

  // The metafile's diagonal crosses the middle of its one-inch box at 100 dpi.
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                                   QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                   QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("p"))});
  QImage page(dir.filePath(QStringLiteral("p-1.png")));
  ASSERT_FALSE(page.isNull());
  EXPECT_LT(qGray(page.pixel(50, 25)), 128);
  EXPECT_GT(qGray(page.pixel(80, 10)), 200);
}

// Pages go to the file as the next one begins (on the job's own thread); a job that changes its
// paper or draws a metafile after that is written again whole at the end. Either way every page
// holds its own texts, in order, on the paper last set.
TEST(PdfCanvas, EveryPageReachesTheFileWhetherWrittenAsItGoesOrAtTheEnd) {
  QTemporaryDir dir;
  const QString wmf = dir.filePath(QStringLiteral("form.wmf"));
  ASSERT_TRUE(write(wmf, smallWmf()));
  enum class Late { Nothing, Paper, Metafile };
  for (Late late : {Late::Nothing, Late::Paper, Late::Metafile}) {
    SCOPED_TRACE(static_cast<int>(late));
    const QString pdf = dir.filePath(QStringLiteral("pages%1.pdf").arg(static_cast<int>(late)));
    auto job = pdfCanvas(pdf, 300);
    const PrintFont font{QStringLiteral("Tahoma"), -40, 0, false};
    for (int page = 1; page <= 4; ++page) {
      job->beginPage();
      if (page == 3 && late == Late::Paper) job->setUserPaper(1480, 2100);  // A5
      if (page == 3 && late == Late::Metafile) job->metafile(0, 0, 0, 0, wmf.toStdString());
      for (int row = 0; row < 30; ++row)
        job->text(1000, 100 + 40 * row, QStringLiteral("page %1 row %2").arg(page).arg(row), font, Align::Right);
      job->line(0, 50, 1000, 50, {});
      job->endPage();
    }
    ASSERT_TRUE(job->end());
    for (int page = 1; page <= 4; ++page) {
      const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                             QString::number(page), pdf, QStringLiteral("-")});
      EXPECT_TRUE(text.contains(QStringLiteral("page %1 row 29").arg(page))) << text.toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("page %1 row").arg(page % 4 + 1))) << text.toStdString();
    }
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                          QStringLiteral("4"), pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\n")))) << info.toStdString();
    // A4 is 595 x 842 points, A5 420 x 595.
    const QString size = late == Late::Paper ? QStringLiteral("420 x 595") : QStringLiteral("595 x 842");
    EXPECT_EQ(info.count(QRegularExpression(QStringLiteral("Page +\\d size: +") + size)), 4) << info.toStdString();
  }
}

// Numbers and dates are drawn from their characters' glyphs without a layout of their own once a
// face has laid out a few dozen: they read back as written, where and as wide as Qt's own layout of
// the same font puts them.
TEST(PdfCanvas, NumbersAndDatesDrawAsTheirLayout) {
  QTemporaryDir dir;
  QStringList texts;
  for (int i = 1; i <= 40; ++i) texts << QStringLiteral("%1").arg(i * 7919, 10, 10, QLatin1Char('0'));
  texts << QStringLiteral("0000500001") << QStringLiteral("25,480") << QStringLiteral("16/05/2022")
        << QStringLiteral("-1,234.50") << QStringLiteral("7.1/4-0") << QStringLiteral("11");
  for (const char* face : {"DejaVu Sans", "Tahoma", "Courier New", "EucrosiaUPC"}) {
    SCOPED_TRACE(face);
    const PrintFont font{QString::fromLatin1(face), -120, 0, false};
    const QString drawn = dir.filePath(QStringLiteral("canvas.pdf")), laidOut = dir.filePath(QStringLiteral("qt.pdf"));
    auto job = pdfCanvas(drawn, 300);
    job->beginPage();
    // Two columns of 23 lines on an A4 page at 300 dots an inch.
    auto at = [](qsizetype i) {
      return QPoint(100 + 1200 * static_cast<int>(i / 23), 100 + 140 * static_cast<int>(i % 23));
    };
    for (qsizetype i = 0; i < texts.size(); ++i) job->text(at(i).x(), at(i).y(), texts[i], font, Align::Left);
    job->endPage();
    ASSERT_TRUE(job->end());
    {
      QPdfWriter writer(laidOut);
      writer.setResolution(300);
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter p(&writer);
      const QFont qt(qtPrintFont(font), &writer);
      for (qsizetype i = 0; i < texts.size(); ++i) {
        QTextLayout layout(texts[i], qt, &writer);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        layout.draw(&p, at(i));
      }
    }
    const std::vector<testing::PdfWord> a = testing::pdfWords(drawn.toStdString()),
                                        b = testing::pdfWords(laidOut.toStdString());
    ASSERT_EQ(a.size(), static_cast<size_t>(texts.size()));
    ASSERT_EQ(b.size(), a.size());
    auto find = [](const std::vector<testing::PdfWord>& words, const std::string& text) {
      return std::find_if(words.begin(), words.end(), [&](const testing::PdfWord& w) { return w.text == text; });
    };
    for (const QString& text : texts) {
      const auto drawnWord = find(a, text.toStdString()), laidWord = find(b, text.toStdString());
      ASSERT_NE(drawnWord, a.end()) << text.toStdString();
      ASSERT_NE(laidWord, b.end()) << text.toStdString();
      EXPECT_NEAR(drawnWord->x, laidWord->x, 0.01) << text.toStdString();
      EXPECT_NEAR(drawnWord->y, laidWord->y, 0.01) << text.toStdString();
      EXPECT_NEAR(drawnWord->width, laidWord->width, 0.01) << text.toStdString();
    }
  }
}

// A file that cannot be written ends the job false, whether its pages went out as it drew them or
// at the end; a name that is there already (a folder) is no written file either.
TEST(PdfCanvas, AFileThatCannotBeWrittenEndsTheJobFalse) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.pdf")));
  for (const QString& name : {QStringLiteral("none/r.pdf"), QStringLiteral("taken.pdf")}) {
    for (int pages : {1, 2}) {
      SCOPED_TRACE(name.toStdString() + " " + std::to_string(pages));
      auto job = pdfCanvas(dir.filePath(name), 300);
      for (int page = 0; page < pages; ++page) {
        job->beginPage();
        job->text(100, 100, QStringLiteral("page"), {QStringLiteral("Tahoma"), -40, 0, false}, Align::Left);
        job->endPage();
      }
      EXPECT_FALSE(job->end());
    }
  }
}

// The printable page a report lays out on: A4 at the job's resolution, or the user paper set since.
TEST(PdfCanvas, ReportsItsPageInDots) {
  QTemporaryDir dir;
  auto job = pdfCanvas(dir.filePath(QStringLiteral("page.pdf")), 300);
  EXPECT_EQ(job->pageWidth(), 2480);
  EXPECT_EQ(job->pageHeight(), 3508);
  job->setUserPaper(2970, 2100);
  EXPECT_EQ(job->pageWidth(), 3508);
  EXPECT_EQ(job->pageHeight(), 2480);
}

// Every kind of Thai mark: upper and lower vowels, tone marks over both and over bare and tall
// consonants, SARA AM after a tone mark, the consonants that lose their tails over a lower vowel,
// THANTHAKHAT over a vowel, MAITAIKHU, NIKHAHIT, PHINTHU, YAMAKKAN, and the repetition marks.
const QString kEveryMark = QString::fromUtf8(
    "ที่ ปั้น น้ำ ค่ำ ปู่ ผู้ ฝั่ง ฟ้า ปี่ กตัญญู ฐุ ศักดิ์ สิทธิ์ เก็บ กึ๋น ตื๊ด ฤๅษี พฺ สํ ก๎ ๆ ฯ");

// A canvas whose pages can be played onto any device, with or without the text pass.
class Playable : public QtCanvas {
 public:
  Playable() : QtCanvas(300, 300) {}
  using QtCanvas::play;
  bool end() override { return true; }
};

void setUp(QPdfWriter& writer) {
  writer.setResolution(300);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
}

// Page n's texts: the marks in two faces, bold, placed from the left, the right and the centre,
// a text that needs a second face, and a Latin one.
void drawThai(Canvas& c, int pages) {
  const PrintFont serif{QStringLiteral("EucrosiaUPC"), -60, 0, false};
  const PrintFont sans{QStringLiteral("Tahoma"), -40, 0, true};
  for (int n = 1; n <= pages; ++n) {
    c.beginPage();
    c.text(100, 100, kEveryMark, serif, Align::Left);
    c.text(2400, 300, kEveryMark, sans, Align::Right);
    c.text(1240, 500, QString::fromUtf8("หน้า %1 ห้างหุ้นส่วนจำกัด").arg(n), serif, Align::Centre);
    c.line(100, 650, 2400, 650, PrintPen{3});
    c.text(100, 700, QString::fromUtf8("น้ำหนัก 12,480 กก. ☎ ✓"), sans, Align::Left);
    c.text(100, 900, QStringLiteral("Gross office weight"), serif, Align::Left);
    c.endPage();
  }
}

QImage rendered(const QString& pdf, int page, const QString& name) {
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"), QString::number(page),
                                   QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                                   QStringLiteral("-png"), pdf, name});
  return QImage(name + QStringLiteral(".png"));
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PdfText, ThaiTextReadsBackAsWrittenAndDrawsAsWithoutThePass) {
  QTemporaryDir dir;
  Playable canvas;
  drawThai(canvas, 2);
  const QString plain = dir.filePath(QStringLiteral("plain.pdf")), read = dir.filePath(QStringLiteral("read.pdf"));
  {
    QPdfWriter w(plain);
    setUp(w);
    canvas.play(w);
  }
  {
    QPdfWriter w(read);
    setUp(w);
    canvas.play(w, read);
  }
  const QString text = run(QStringLiteral("pdftotext"), {read, QStringLiteral("-")});
  EXPECT_EQ(text.count(kEveryMark), 4) << text.toStdString();
  for (const char* words : {"หน้า 1 ห้างหุ้นส่วนจำกัด", "หน้า 2 ห้างหุ้นส่วนจำกัด", "น้ำหนัก 12,480 กก. ☎ ✓", "Gross office weight"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << "\n" << text.toStdString();
  // What the glyphs alone say: private-use forms, SARA AM split, marks out of order.
  EXPECT_FALSE(run(QStringLiteral("pdftotext"), {plain, QStringLiteral("-")}).contains(QString::fromUtf8("น้ำ")));
  // The fonts' maps no longer name private-use forms either (they are not compressed).
  EXPECT_TRUE(bytesOf(plain).contains("<F70"));
  EXPECT_FALSE(bytesOf(read).contains("<F70"));

  for (int page : {1, 2}) {
    const QImage a = rendered(plain, page, dir.filePath(QStringLiteral("a%1").arg(page)));
    const QImage b = rendered(read, page, dir.filePath(QStringLiteral("b%1").arg(page)));
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(a == b) << "page " << page << " draws otherwise";
  }
}

// A PDF job writes its pages' texts itself, as Qt's engine would: the same words in the same places
// and the same pixels as the same pages played onto Qt's engine, in faces the engine embeds as
// they are, emboldens itself (a face without a bold) or stretches, a face in several sizes, and
// the Thai marks. A picture after the first page leaves the whole job to the engine.
TEST(PdfCanvas, PagesWrittenByTheJobDrawAndReadAsQtsEngineWritesThem) {
  QTemporaryDir dir;
  const QString picture = dir.filePath(QStringLiteral("logo.png"));
  QImage logo(40, 40, QImage::Format_RGB32);
  logo.fill(Qt::darkGray);
  ASSERT_TRUE(logo.save(picture));
  const std::vector<PrintFont> fonts = {
      {QStringLiteral("Tahoma"), -40, 0, false},        {QStringLiteral("Tahoma"), -64, 0, false},
      {QStringLiteral("Tahoma"), -40, 0, true},         {QStringLiteral("DejaVu Math TeX Gyre"), -50, 0, true},
      {QStringLiteral("EucrosiaUPC"), 60, 30, false},   {QStringLiteral("Courier New"), -40, 0, false}};
  auto draw = [&](Canvas& c, bool withPicture) {
    for (int n = 1; n <= 3; ++n) {
      c.beginPage();
      if (n == 2) {
        c.line(100, 100, 2000, 100, PrintPen{2});  // a page of no text
        c.endPage();
        continue;
      }
      if (withPicture && n == 3) c.bitmap(2000, 60, 100, 100, picture.toStdString());
      int y = 200;
      for (const PrintFont& f : fonts) {
        c.text(100, y, QString::fromUtf8("Gross 25,480 kg หน้า %1 น้ำหนัก").arg(n), f, Align::Left);
        c.text(2400, y + 60, QStringLiteral("%1").arg(n * 7919 + y, 10, 10, QLatin1Char('0')), f, Align::Right);
        c.text(1240, y + 120, QString::fromUtf8("ห้างหุ้นส่วนจำกัด ปั้น ค่ำ ผู้"), f, Align::Centre);
        c.text(60, y + 180, kEveryMark, f, Align::Left);
        c.line(100, y + 250, 2400, y + 250, PrintPen{1});
        y += 320;
      }
      c.endPage();
    }
  };
  for (bool withPicture : {false, true}) {
    SCOPED_TRACE(withPicture ? "with a picture" : "texts and rules");
    const QString ours = dir.filePath(QStringLiteral("ours%1.pdf").arg(withPicture)),
                  qts = dir.filePath(QStringLiteral("qts%1.pdf").arg(withPicture));
    auto job = pdfCanvas(ours, 300);
    draw(*job, withPicture);
    ASSERT_TRUE(job->end());
    Playable canvas;
    draw(canvas, withPicture);
    {
      QPdfWriter w(qts);
      setUp(w);
      w.setCreator(QStringLiteral("Quiln"));
      ASSERT_TRUE(canvas.play(w, qts));
    }
    // The faces as the job names them in its pages' resources.
    EXPECT_EQ(bytesOf(ours).contains("/Qf1 "), !withPicture);
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {ours}).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));
    const std::vector<testing::PdfWord> a = testing::pdfWords(ours.toStdString()),
                                        b = testing::pdfWords(qts.toStdString());
    ASSERT_EQ(b.size(), 2 * 4 * fonts.size());  // a text drawn with a span of its text reads as one word
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text) << i;
      EXPECT_NEAR(a[i].x, b[i].x, 1e-4) << a[i].text;
      EXPECT_NEAR(a[i].y, b[i].y, 1e-4) << a[i].text;
      EXPECT_NEAR(a[i].width, b[i].width, 1e-4) << a[i].text;
    }
    for (int page : {1, 2, 3}) {
      const QImage x = rendered(ours, page, dir.filePath(QStringLiteral("o%1").arg(page)));
      const QImage y = rendered(qts, page, dir.filePath(QStringLiteral("q%1").arg(page)));
      ASSERT_FALSE(x.isNull());
      EXPECT_TRUE(x == y) << "page " << page << " draws otherwise";
    }
  }
}

// A PDF job writes its pages as it goes, many of them: each page's texts still land on that page.
TEST(PdfText, EveryPageOfALongJobReadsBack) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
  auto job = pdfCanvas(pdf, 300);
  drawThai(*job, 40);
  ASSERT_TRUE(job->end());
  for (int page : {1, 17, 40}) {
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                          QString::number(page), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QString::fromUtf8("หน้า %1 ห้างหุ้นส่วนจำกัด").arg(page))) << page << text.toStdString();
    EXPECT_EQ(text.count(kEveryMark), 2) << page;
  }
}

// The pass leaves a file it cannot place its texts in readable as it was, and refuses what is no
// PDF of Qt's.
TEST(PdfText, TextsThatDoNotMatchTheGlyphsAreLeftOut) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("one.pdf"));
  const QString words = QString::fromUtf8("น้ำหนัก");
  QFont font(QStringLiteral("Norasi"));
  font.setPixelSize(60);
  QTextLayout layout(words, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QGlyphRun glyphs = layout.glyphRuns().value(0);
  {
    QPdfWriter w(pdf);
    setUp(w);
    QPainter p(&w);
    p.setPen(pdf::markColour());
    p.drawGlyphRun(QPointF(100, 200), glyphs);
  }
  const QByteArray bytes = bytesOf(pdf);
  const std::string_view file(bytes.constData(), static_cast<size_t>(bytes.size()));
  auto textOf = [&](const std::optional<std::string>& out) {
    if (!out) return QStringLiteral("(none)");
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(out->data(), static_cast<qint64>(out->size()));
    f.close();
    return run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  };
  const int count = static_cast<int>(glyphs.glyphIndexes().size());
  EXPECT_TRUE(textOf(pdf::withActualText(file, {{{{count, words}}}})).contains(words));
  const QString left = textOf(pdf::withActualText(file, {{{{count + 1, words}}}}));
  EXPECT_FALSE(left.contains(words));
  EXPECT_TRUE(left.contains(QString::fromUtf8("หน"))) << left.toStdString();  // read as before
  EXPECT_FALSE(pdf::withActualText(file, {{}, {}}));                          // two pages: not this file
  EXPECT_FALSE(pdf::withActualText(file.substr(0, file.size() / 2), {{}}));
  EXPECT_FALSE(pdf::withActualText("%PDF-1.4\nnothing\n", {{}}));
  EXPECT_EQ(pdf::thaiFormBase(0xF70E), u'\u0E4C');
  EXPECT_EQ(pdf::thaiFormBase(0xF71B), 0);
}

}  // namespace
}  // namespace quiln::platform

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
