#pragma once
// A canvas for tests: every drawing call becomes one line of text, so a test compares the
// whole drawing with an expected list. Text widths are made up but fixed: each character is
// the font's width wide, or half its absolute height when the width is 0.
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/print_device.h"

namespace quiln::platform {

class RecordingCanvas : public Canvas {
 public:
  RecordingCanvas(int dpiX = 300, int dpiY = 300) : dpiX_(dpiX), dpiY_(dpiY) {}

  // The calls so far, one line each, for example
  //   text 150 300 L "ABC" Tahoma/-30/0/B
  //   line 0 100 600 100 pen 2
  std::vector<std::string> calls;
  // What end() answers: whether the job counts as printed.
  bool printed = true;
  bool ended = false;
  // The page's printable size in dots; 0: A4 at the canvas's resolution. A user paper replaces it.
  int pageDotsX = 0;
  int pageDotsY = 0;

  // The calls joined with new lines, each line ended.
  std::string log() const;

  int resolutionX() const override { return dpiX_; }
  int resolutionY() const override { return dpiY_; }
  void beginPage() override;
  void endPage() override;
  int textWidth(const QString& text, const PrintFont& font) const override;
  void text(int x, int y, const QString& text, const PrintFont& font, Align align) override;
  void line(int x1, int y1, int x2, int y2, const PrintPen& pen) override;
  void bitmap(int x, int y, int width, int height, const std::string& path) override;
  void metafile(int x, int y, int width, int height, const std::string& path) override;
  void raw(std::string_view bytes) override;
  void setUserPaper(int width, int height) override;
  int pageWidth() const override;
  int pageHeight() const override;
  bool end() override;

 private:
  int dpiX_;
  int dpiY_;
};

// A print device handing out recording canvases. Each job's calls land in jobs after the
// job starts; the canvas stays owned by the caller, so the log is copied as it is drawn.
class RecordingPrintDevice : public PrintDevice {
 public:
  struct Job {
    QString printer;  // the printer chosen, empty when the dialog was used
    QString document;
    bool preview = false;
    std::shared_ptr<RecordingCanvas> canvas;
    QString fileName;
  };
  QStringList installed;
  int dpiX = 300;
  int dpiY = 300;
  // The printable page of each new canvas in dots; 0: A4.
  int pageDotsX = 0;
  int pageDotsY = 0;
  // What a job with no matching printer does: true when the operator picks one in the dialog.
  bool dialogPicks = false;
  // What end() of each new canvas answers.
  bool printed = true;
  int beeps = 0;
  int setups = 0;
  std::vector<Job> jobs;

  QStringList printers() const override { return installed; }
  std::unique_ptr<Canvas> startJob(const QString& printer, const QString& document, bool preview,
                                   const QString& fileName = QString()) override;
  void printerSetup() override { ++setups; }
};

}  // namespace quiln::platform
