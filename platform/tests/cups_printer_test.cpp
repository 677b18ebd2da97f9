// A job on a print server's printer draws in that printer's own dots, as the PDF writer draws
// the same page at that resolution. The test starts a print server of its own (cupsd on a socket
// in a scratch folder) with a cups-pdf printer named "Ticket", prints, and compares the words'
// boxes of the PDF the printer made with those of the writer's. It needs root (the cups-pdf
// backend runs as root) and is skipped without it, unless QUILN_REQUIRE_CUPS is set.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/print/qt_canvas.h"
#include "platform/print/qt_print_device.h"

namespace quiln::platform {
namespace {

// The rectangle the page's ink covers, in points from the top left, as the page renders at 72
// dots an inch. The printer's file is the print server's own rewrite of the job (its fonts do not
// read back as text), so the drawings are compared by what they show.
struct Ink {
  int left = -1, top = -1, right = -1, bottom = -1;
};

Ink inkOf(const QString& pdf, const QString& scratch) {
  const QString stem = scratch + QStringLiteral("/page");
  QFile::remove(stem + QStringLiteral("-1.pgm"));
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                       QStringLiteral("1"), pdf, stem});
  p.waitForFinished(30000);
  QFile f(stem + QStringLiteral("-1.pgm"));
  Ink ink;
  if (!f.open(QIODevice::ReadOnly)) return ink;
  const QByteArray data = f.readAll();
  // P5, width, height, maximum, then one byte a pixel.
  const QList<QByteArray> head = data.left(64).simplified().split(' ');
  if (head.size() < 4 || head[0] != "P5") return ink;
  const int width = head[1].toInt(), height = head[2].toInt();
  const qsizetype pixels = data.size() - static_cast<qsizetype>(width) * height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (static_cast<unsigned char>(data[pixels + static_cast<qsizetype>(y) * width + x]) >= 128) continue;
      if (ink.left < 0 || x < ink.left) ink.left = x;
      if (ink.top < 0) ink.top = y;
      ink.right = std::max(ink.right, x);
      ink.bottom = y;
    }
  return ink;
}

void draw(Canvas& c, int dpi) {
  const PrintFont small{QStringLiteral("DejaVu Sans"), -dpi / 10, 0, false};
  const PrintFont big{QStringLiteral("DejaVu Sans"), -dpi / 4, 0, true};
  c.beginPage();
  c.text(dpi, dpi, QStringLiteral("TICKET"), big, Align::Left);
  c.text(dpi * 3, dpi, QStringLiteral("0000000005"), big, Align::Left);
  c.text(dpi, dpi * 2, QStringLiteral("GROSS"), small, Align::Left);
  c.text(dpi * 5, dpi * 2, QStringLiteral("12,480"), small, Align::Right);
  c.endPage();
}

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A print server of the test's own, stopped with it. CUPS_SERVER already names its socket (main).
class PrintServer {
 public:
  explicit PrintServer(const QString& folder) : folder_(folder) {}
  ~PrintServer() {
    if (cupsd_.state() != QProcess::NotRunning) {
      cupsd_.terminate();
      if (!cupsd_.waitForFinished(10000)) cupsd_.kill();
    }
  }

  bool start() {
    for (const char* sub : {"spool/tmp", "cache", "state", "log"}) QDir(folder_).mkpath(QString::fromUtf8(sub));
    write(QStringLiteral("cupsd.conf"), QStringLiteral("Listen %1\nLogLevel warn\n"
                                                       "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                                       "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n")
                                            .arg(qEnvironmentVariable("CUPS_SERVER")));
    write(QStringLiteral("cups-files.conf"),
          QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                         "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                         "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n")
              .arg(folder_));
    cupsd_.setProcessChannelMode(QProcess::ForwardedChannels);
    cupsd_.start(QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")}), {QStringLiteral("-f"), QStringLiteral("-c"), folder_ + QStringLiteral("/cupsd.conf"),
                                          QStringLiteral("-s"), folder_ + QStringLiteral("/cups-files.conf")});
    if (!cupsd_.waitForStarted(10000)) return false;
    QElapsedTimer waited;
    waited.start();
    while (!run(QStringLiteral("lpstat"), {QStringLiteral("-r")})) {
      if (waited.elapsed() > 20000 || cupsd_.state() == QProcess::NotRunning) return false;
      QThread::msleep(100);
    }
    return true;
  }

  // The server's own log, for a failure's message.
  std::string log() const {
    QFile f(folder_ + QStringLiteral("/log/error_log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  // The printer added, and the server answering with its resolution (a busy server may take a moment).
  bool addPdfPrinter(const QString& name, int dpi) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
      if (definePrinter(name, dpi) && printerResolution(name) == dpi) return true;
      QThread::msleep(250);
    }
    return false;
  }

 private:
  bool definePrinter(const QString& name, int dpi) {
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"), QStringLiteral("-o"),
                QStringLiteral("Resolution=%1dpi").arg(dpi)});
  }

  void write(const QString& name, const QString& text) {
    QFile f(folder_ + QLatin1Char('/') + name);
    if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
  }
  QString folder_;
  QProcess cupsd_;
};

bool hasPage(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {pdf});
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

// cups-pdf writes a job into the PDF folder of its owner's home, named after the job's title.
QString waitForOutput(const QString& title) {
  const QDir out(QString::fromLocal8Bit(getpwuid(getuid())->pw_dir) + QStringLiteral("/PDF"));
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 90000) {
    const QStringList found = out.entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
    // The backend writes the file in place: wait until a reader finds its end.
    if (!found.isEmpty() && hasPage(out.filePath(found.first()))) return out.filePath(found.first());
    QThread::msleep(250);
  }
  return QString();
}

TEST(CupsPrinter, APrintServersPrinterDrawsInItsOwnDots) {
  const bool required = !qEnvironmentVariableIsEmpty("QUILN_REQUIRE_CUPS");
  const bool possible = getuid() == 0 && QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")) &&
                        !QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")}).isEmpty();
  if (!possible) {
    if (required) FAIL() << "a print server with cups-pdf, and root, are needed here";
    GTEST_SKIP() << "needs root, cupsd and the cups-pdf backend";
  }
  QTemporaryDir scratch;
  PrintServer server(qEnvironmentVariable("QUILN_CUPS_FOLDER"));
  ASSERT_TRUE(server.start()) << server.log();
  // The program's default resolution is none of the printers': what is drawn follows the printer.
  const int programDefault = 203;
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(dpi);
    const QString name = QStringLiteral("Ticket");
    ASSERT_TRUE(server.addPdfPrinter(name, dpi)) << server.log();

    const QString title = QStringLiteral("quiln-cups-%1-%2").arg(getpid()).arg(dpi);
    QtPrintDevice device(nullptr, programDefault);
    ASSERT_TRUE(device.printers().contains(name));
    std::unique_ptr<Canvas> job = device.startJob(name, title, false);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->resolutionY(), dpi);
    draw(*job, dpi);
    ASSERT_TRUE(job->end());
    const QString printed = waitForOutput(title);
    ASSERT_FALSE(printed.isEmpty()) << "the printer wrote no file\n" << server.log();

    const QString written = scratch.filePath(QStringLiteral("writer.pdf"));
    std::unique_ptr<Canvas> pdf = pdfCanvas(written, dpi);
    draw(*pdf, dpi);
    ASSERT_TRUE(pdf->end());

    const Ink a = inkOf(printed, scratch.path()), b = inkOf(written, scratch.path());
    QFile::remove(printed);
    ASSERT_GE(b.left, 0);
    // The drawing spans 5 by 1.2 inches: within 4 points each way is within 5 % of its size.
    EXPECT_NEAR(a.left, b.left, 4);
    EXPECT_NEAR(a.top, b.top, 4);
    EXPECT_NEAR(a.right, b.right, 4);
    EXPECT_NEAR(a.bottom, b.bottom, 4);
  }
}

}  // namespace
}  // namespace quiln::platform

int main(int argc, char** argv) {
  // The print server is the test's own from the first call into the printing library on: no
  // printer of the machine is seen, none is printed to.
  QTemporaryDir folder(QStringLiteral("/tmp/quiln-cups-XXXXXX"));
  qputenv("QUILN_CUPS_FOLDER", folder.path().toLocal8Bit());
  qputenv("CUPS_SERVER", (folder.path() + QStringLiteral("/cups.sock")).toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
