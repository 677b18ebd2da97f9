#include "platform/fakes/recording_canvas.h"

#include <cmath>
#include <cstdlib>

namespace quiln::platform {

namespace {

std::string fontText(const PrintFont& font) {
  return font.face.toStdString() + "/" + std::to_string(font.height) + "/" +
         std::to_string(font.width) + (font.bold ? "/B" : "");
}

char alignLetter(Align align) {
  switch (align) {
    case Align::Left: return 'L';
    case Align::Right: return 'R';
    case Align::Centre: return 'C';
  }
  return '?';
}

// Forwards to a canvas the device keeps, so tests can read a job after the run dropped it.
class SharedCanvas : public Canvas {
 public:
  explicit SharedCanvas(std::shared_ptr<RecordingCanvas> canvas) : c_(std::move(canvas)) {}
  int resolutionX() const override { return c_->resolutionX(); }
  int resolutionY() const override { return c_->resolutionY(); }
  void beginPage() override { c_->beginPage(); }
  void endPage() override { c_->endPage(); }
  int textWidth(const QString& t, const PrintFont& f) const override { return c_->textWidth(t, f); }
  void text(int x, int y, const QString& t, const PrintFont& f, Align a) override {
    c_->text(x, y, t, f, a);
  }
  void line(int x1, int y1, int x2, int y2, const PrintPen& p) override {
    c_->line(x1, y1, x2, y2, p);
  }
  void bitmap(int x, int y, int w, int h, const std::string& p) override {
    c_->bitmap(x, y, w, h, p);
  }
  void metafile(int x, int y, int w, int h, const std::string& p) override {
    c_->metafile(x, y, w, h, p);
  }
  void raw(std::string_view b) override { c_->raw(b); }
  void setUserPaper(int w, int h) override { c_->setUserPaper(w, h); }
  int pageWidth() const override { return c_->pageWidth(); }
  int pageHeight() const override { return c_->pageHeight(); }
  bool end() override { return c_->end(); }

 private:
  std::shared_ptr<RecordingCanvas> c_;
};

}  // namespace

std::string RecordingCanvas::log() const {
  std::string out;
  for (const auto& call : calls) out += call + "\n";
  return out;
}

void RecordingCanvas::beginPage() { calls.push_back("page"); }
void RecordingCanvas::endPage() { calls.push_back("endpage"); }

int RecordingCanvas::textWidth(const QString& text, const PrintFont& font) const {
  int each = font.width > 0 ? font.width : std::abs(font.height) / 2;
  if (each < 1) each = 1;
  return static_cast<int>(text.size()) * each;
}

void RecordingCanvas::text(int x, int y, const QString& text, const PrintFont& font,
                           Align align) {
  calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " +
                  alignLetter(align) + " \"" + text.toStdString() + "\" " + fontText(font));
}

void RecordingCanvas::line(int x1, int y1, int x2, int y2, const PrintPen& pen) {
  calls.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                  std::to_string(x2) + " " + std::to_string(y2) + " pen " +
                  std::to_string(pen.width));
}

void RecordingCanvas::bitmap(int x, int y, int width, int height, const std::string& path) {
  calls.push_back("bitmap " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(width) + " " + std::to_string(height) + " " + path);
}

void RecordingCanvas::metafile(int x, int y, int width, int height, const std::string& path) {
  calls.push_back("metafile " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(width) + " " + std::to_string(height) + " " + path);
}

void RecordingCanvas::raw(std::string_view bytes) {
  calls.push_back("raw " + std::to_string(bytes.size()) + " bytes");
}

void RecordingCanvas::setUserPaper(int width, int height) {
  calls.push_back("paper " + std::to_string(width) + " " + std::to_string(height));
  if (width > 0 && height > 0) {
    pageDotsX = static_cast<int>(std::lround(width / 254.0 * dpiX_));
    pageDotsY = static_cast<int>(std::lround(height / 254.0 * dpiY_));
  }
}

int RecordingCanvas::pageWidth() const { return pageDotsX > 0 ? pageDotsX : Canvas::pageWidth(); }
int RecordingCanvas::pageHeight() const { return pageDotsY > 0 ? pageDotsY : Canvas::pageHeight(); }

bool RecordingCanvas::end() {
  ended = true;
  calls.push_back(printed ? "end printed" : "end");
  return printed;
}

std::unique_ptr<Canvas> RecordingPrintDevice::startJob(const QString& printer, const QString& document,
                                                       bool preview, const QString& fileName) {
  QString chosen = printer.isEmpty() ? QString() : choosePrinter(installed, printer);
  if (!printer.isEmpty() && chosen.isEmpty()) {
    ++beeps;
    if (!dialogPicks) return nullptr;
  }
  auto canvas = std::make_shared<RecordingCanvas>(dpiX, dpiY);
  canvas->printed = printed;
  canvas->pageDotsX = pageDotsX;
  canvas->pageDotsY = pageDotsY;
  jobs.push_back({chosen, document, preview, canvas, fileName});
  return std::make_unique<SharedCanvas>(canvas);
}

}  // namespace quiln::platform
