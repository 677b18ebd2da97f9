#pragma once
// Print jobs and the page they draw on. The Qt print support implementation lives in
// platform/print, the recording canvas for tests in platform/fakes.
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>

namespace quiln::platform {

enum class Align { Left, Right, Centre };

struct PrintFont {
  QString face;
  int height = 0;  // Windows logical-font height in device dots: negative is the character height
  int width = 0;   // 0: the face's own proportions
  bool bold = false;
  bool operator==(const PrintFont&) const = default;
};

struct PrintPen {
  int width = 1;  // solid black
  bool operator==(const PrintPen&) const = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Device dots per inch.
  virtual int resolutionX() const = 0;
  virtual int resolutionY() const = 0;
  virtual void beginPage() = 0;
  virtual void endPage() = 0;
  // Width in device dots of text drawn in font, so callers can place it themselves.
  virtual int textWidth(const QString& text, const PrintFont& font) const = 0;
  // Text with its top at y; x is the left edge, the right edge or the centre as align says.
  virtual void text(int x, int y, const QString& text, const PrintFont& font, Align align) = 0;
  virtual void line(int x1, int y1, int x2, int y2, const PrintPen& pen) = 0;
  // A bitmap file scaled into the box; a missing or unreadable file draws nothing.
  virtual void bitmap(int x, int y, int width, int height, const std::string& path) = 0;
  // A metafile (placeable WMF, or EMF) played into the box; a box of width or height 0 plays
  // it at its own coordinates and size from (x, y). A missing or damaged file draws nothing.
  virtual void metafile(int x, int y, int width, int height, const std::string& path) = 0;
  // Bytes sent to the printer as they are.
  virtual void raw(std::string_view bytes) = 0;
  // A user paper size in tenths of a millimetre.
  virtual void setUserPaper(int width, int height) = 0;
  // The printable size of the page in device dots, as the job's paper stands (a user paper set on
  // the job counts); portrait A4 unless the device knows better.
  virtual int pageWidth() const { return static_cast<int>(8.27 * resolutionX()); }
  virtual int pageHeight() const { return static_cast<int>(11.69 * resolutionY()); }
  // Ends the job: prints, or shows the preview from which the operator prints. True when
  // the job produced output (printed directly, printed from the preview, or written to file).
  virtual bool end() = 0;
};

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // The installed printers' names.
  virtual QStringList printers() const = 0;
  // A job on the printer named printer: exact name, else one containing it (case ignored),
  // else a beep and the print dialog; null when the dialog is cancelled. An empty name means
  // the current printer. A previewed job prints from the preview on the printer chosen here.
  // fileName: what the file printer names the file (default: the document name trimmed).
  virtual std::unique_ptr<Canvas> startJob(const QString& printer, const QString& document, bool preview,
                                           const QString& fileName = QString()) = 0;
  // The printer set-up dialog on the current printer settings.
  virtual void printerSetup() = 0;
};

// The printer a wanted name picks among installed ones: the first equal ignoring case, else the
// first containing it ignoring case; empty when none.
QString choosePrinter(const QStringList& installed, const QString& wanted);

}  // namespace quiln::platform
