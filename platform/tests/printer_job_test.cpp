// A job on the program's print device and the PDF writer that quiln-admin uses draw the same page:
// text heights in a template count the job's dots, and the device scales them to the resolution
// it prints at. Compared through the words' boxes in the two files, at three resolutions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "platform/print/qt_canvas.h"
#include "platform/print/qt_print_device.h"
#include "platform/testing/pdf_words.h"

namespace quiln::platform {
namespace {

// A ticket's worth of drawing in dots of dpi: texts of three heights, placed by the inch.
void draw(Canvas& c, int dpi) {
  const PrintFont small{QStringLiteral("DejaVu Sans"), -dpi / 10, 0, false};
  const PrintFont big{QStringLiteral("DejaVu Sans"), -dpi / 4, 0, true};
  c.beginPage();
  c.text(dpi, dpi, QStringLiteral("TICKET"), big, Align::Left);
  c.text(dpi * 3, dpi, QStringLiteral("0000000005"), big, Align::Left);
  c.text(dpi, dpi * 2, QStringLiteral("GROSS"), small, Align::Left);
  c.text(dpi * 5, dpi * 2, QStringLiteral("12,480"), small, Align::Right);
  c.line(dpi, dpi * 3, dpi * 6, dpi * 3, PrintPen{3});
  c.endPage();
}

TEST(PrinterJob, TheFilePrinterDrawsAsThePdfWriterAtEveryResolution) {
  QtPrintDevice probe;
  if (!probe.printers().isEmpty()) GTEST_SKIP() << "printers installed: a job would reach one";
  QTemporaryDir dir;
  for (int dpi : {203, 300, 600}) {
    const QString fromDevice = dir.filePath(QStringLiteral("device%1.pdf").arg(dpi));
    const QString fromWriter = dir.filePath(QStringLiteral("writer%1.pdf").arg(dpi));
    QtPrintDevice device(nullptr, dpi);
    std::unique_ptr<Canvas> job = device.startJob(QString(), QStringLiteral("  Ticket"), false, fromDevice);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->resolutionY(), dpi);
    draw(*job, dpi);
    EXPECT_TRUE(job->end());
    std::unique_ptr<Canvas> pdf = pdfCanvas(fromWriter, dpi);
    draw(*pdf, dpi);
    EXPECT_TRUE(pdf->end());

    const std::vector<testing::PdfWord> a = testing::pdfWords(fromDevice.toStdString()),
                                        b = testing::pdfWords(fromWriter.toStdString());
    ASSERT_EQ(a.size(), 4u) << dpi;
    ASSERT_EQ(a.size(), b.size()) << dpi;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text);
      // Heights within 5 %, places within a twentieth of an inch.
      EXPECT_NEAR(a[i].height, b[i].height, b[i].height * 0.05) << dpi << " " << b[i].text;
      EXPECT_NEAR(a[i].x, b[i].x, 3.6) << dpi << " " << b[i].text;
      EXPECT_NEAR(a[i].y, b[i].y, 3.6) << dpi << " " << b[i].text;
    }
    // The big text is a quarter inch (18 pt) high: the drawing was not taken as 1200 dots an inch.
    EXPECT_GT(a[0].height, 12.0) << dpi;
  }
}

// The file printer's PDF reads back its Thai text as written, as the PDF writer's does.
TEST(PrinterJob, TheFilePrintersThaiTextReadsBack) {
  QtPrintDevice probe;
  if (!probe.printers().isEmpty()) GTEST_SKIP() << "printers installed: a job would reach one";
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("ticket.pdf"));
  const QString words = QString::fromUtf8("ห้างหุ้นส่วนจำกัด น้ำหนักสุทธิ ปู่ ศักดิ์สิทธิ์");
  QtPrintDevice device;
  std::unique_ptr<Canvas> job = device.startJob(QString(), QStringLiteral("Ticket"), false, file);
  ASSERT_TRUE(job);
  job->beginPage();
  job->text(300, 300, words, PrintFont{QStringLiteral("EucrosiaUPC"), -60, 0, false}, Align::Left);
  job->endPage();
  ASSERT_TRUE(job->end());
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  p.waitForFinished(30000);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(words));
}

TEST(PrinterJob, ResolutionTextsOfPrintServers) {
  struct Case {
    const char* text;
    int dpi;
  } cases[] = {{"300dpi", 300}, {" 600x300dpi\n", 600}, {"203dpi", 203}, {"118dpcm", 300}, {"", 0}, {"dpi", 0},
               {"300", 0}, {"-5dpi", 0}};
  for (const Case& c : cases) EXPECT_EQ(resolutionFromText(c.text), c.dpi) << c.text;
}

}  // namespace
}  // namespace quiln::platform

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
